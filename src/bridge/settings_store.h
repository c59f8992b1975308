#pragma once
// The key-value stores behind the pages' settings-store calls: one JSON
// object per file in the application data folder ("settings.json" for the
// main page). Nothing is saved automatically; the page saves after each
// change and the program saves every loaded store once more at exit.
// Used on the core's main thread only.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calmora {

using StoreJson = nlohmann::ordered_json;

// The main page's settings file: the person's settings, the timer's among them.
inline constexpr std::string_view kSettingsFile = "settings.json";

// The folder the stores live in, or why there is none: then they are kept
// in memory for the run, and saving them is an error.
using StoreFolder = std::expected<std::filesystem::path, std::string>;

// A store name comes from a page, so it must be a plain ".json" file name
// directly inside the data folder: no '/', no NUL, and more than ".json".
std::expected<void, std::string> check_store_name(std::string_view name);

class SettingsStore {
public:
    // Reads `dir/name` once. A missing file, or one that is not a regular
    // file holding a JSON object within the limits, leaves the store empty;
    // only a refused name is an error. Never blocks, never reads more than
    // the size limit and a byte.
    static std::expected<SettingsStore, std::string> load(const StoreFolder& dir, std::string_view name);

    std::optional<StoreJson> get(std::string_view key) const;
    // Refused, and the store left as it was, when the file would then be one
    // the program cannot read back (over its size or depth limit).
    std::expected<void, std::string> set(std::string_view key, StoreJson value);

    // Writes the whole store, pretty-printed with a two-space indent, creating
    // the folder first. A file found unreadable at load is kept as "<name>.bad"
    // rather than overwritten. A store the program could not read back is
    // not written: the file stays as it was.
    std::expected<void, std::string> save();


private:
    SettingsStore(StoreFolder dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}
    std::filesystem::path path() const { return *dir_ / name_; }
    void read();
    std::expected<std::string, std::string> readable_text() const;
    std::expected<void, std::string> keep_unreadable_file();

    StoreFolder dir_;
    std::string name_;
    StoreJson data_ = StoreJson::object();
    // The file on disk is not a readable JSON object and has not been kept yet.
    bool file_unreadable_ = false;
};

// Every store loaded during the run, by name, so that exit can save them all.
class SettingsStores {
public:
    explicit SettingsStores(StoreFolder dir) : dir_(std::move(dir)) {}

    // The store of that name, read from its file on first use only.
    std::expected<SettingsStore*, std::string> load(std::string_view name);

    // The store already loaded under that name, or null.
    SettingsStore* find(std::string_view name);

    // Saves every loaded store, logging each failure; for the exit.
    void save_all();

private:
    StoreFolder dir_;
    std::map<std::string, SettingsStore, std::less<>> stores_;
};

// The main page's stored "Start in background": only `true` counts, as on the page.
bool starts_in_background(SettingsStores& stores);

}  // namespace calmora

#pragma once
// The key-value stores behind the pages' settings-store calls: one JSON
// object per file in the application data folder ("settings.json" for the
// main page). Nothing is saved automatically; the page saves after each
// change and the program saves every loaded store once more at exit.
// Used on the UI thread only.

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

using Json = nlohmann::ordered_json;

// A store name comes from a page, so it must be a plain ".json" file name
// directly inside the data folder: no '/', no NUL, and more than ".json".
std::expected<void, std::string> check_store_name(std::string_view name);

class SettingsStore {
public:
    // Reads `dir/name` once. A missing file, or one that is not a JSON object,
    // leaves the store empty; only a refused name is an error.
    static std::expected<SettingsStore, std::string> load(const std::filesystem::path& dir, std::string_view name);

    std::optional<Json> get(std::string_view key) const;
    void set(std::string_view key, Json value);

    // Writes the whole store, pretty-printed with a two-space indent, creating
    // the folder first. A file found unreadable at load is kept as "<name>.bad"
    // rather than overwritten.
    std::expected<void, std::string> save();

    std::filesystem::path path() const { return dir_ / name_; }

private:
    SettingsStore(std::filesystem::path dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}
    void read();
    std::expected<void, std::string> keep_unreadable_file();

    std::filesystem::path dir_;
    std::string name_;
    Json data_ = Json::object();
    // The file on disk is not a readable JSON object and has not been kept yet.
    bool file_unreadable_ = false;
};

// Every store loaded during the run, by name, so that exit can save them all.
class SettingsStores {
public:
    explicit SettingsStores(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // The store of that name, read from its file on first use only.
    std::expected<SettingsStore*, std::string> load(std::string_view name);

    // The store already loaded under that name, or null.
    SettingsStore* find(std::string_view name);

    // Saves every loaded store, logging each failure; for the exit.
    void save_all();

private:
    std::filesystem::path dir_;
    std::map<std::string, SettingsStore, std::less<>> stores_;
};

}  // namespace calmora

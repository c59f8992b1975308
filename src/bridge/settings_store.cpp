#include "bridge/settings_store.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/outside_text.h"
#include "base/private_dir.h"
#include "base/regular_file.h"
#include "base/write_atomically.h"
#include "link/json_limits.h"

namespace calmora {

namespace {

// What a file held, as far as a store cares.
struct FileContents {
    StoreJson object = StoreJson::object();
    bool unreadable = false;
};

// Only a regular file is read (base/regular_file.h).
FileContents read_contents(const std::filesystem::path& path) {
    const auto text = read_regular_file(path, kMaxStoreFileBytes);
    if (!text) return {.unreadable = true};
    if (!*text) return {};
    auto parsed = parse_limited_json<StoreJson>(**text, kMaxStoreFileBytes);
    if (!parsed.is_object()) return {.unreadable = true};
    return {.object = std::move(parsed)};
}

}  // namespace

std::expected<void, std::string> check_store_name(std::string_view name) {
    // Only JSON files beside the settings: a page must not reach the phase log.
    if (name.find_first_of(std::string_view("/\0", 2)) != name.npos || !name.ends_with(".json") ||
        name == ".json") {
        return std::unexpected("refused store name \"" + std::string(name) +
                               "\": it must be a plain .json file name inside the data folder");
    }
    return {};
}

std::expected<SettingsStore, std::string> SettingsStore::load(const StoreFolder& dir, std::string_view name) {
    if (auto checked = check_store_name(name); !checked) return std::unexpected(checked.error());
    SettingsStore store(dir, std::string(name));
    store.read();
    return store;
}

std::optional<StoreJson> SettingsStore::get(std::string_view key) const {
    const auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
}

std::expected<void, std::string> SettingsStore::set(std::string_view key, StoreJson value) {
    const std::string name(key);
    std::optional<StoreJson> before = get(key);
    data_[name] = std::move(value);
    if (auto text = readable_text(); !text) {
        if (before) data_[name] = std::move(*before);
        else data_.erase(name);
        return std::unexpected(text.error());
    }
    return {};
}

// The file as save() would write it, if the program could read it back.
std::expected<std::string, std::string> SettingsStore::readable_text() const {
    // Replacing invalid UTF-8 rather than throwing keeps a bad string from
    // making the whole store unsavable.
    std::string text = data_.dump(2, ' ', false, StoreJson::error_handler_t::replace);
    if (!parse_limited_json<StoreJson>(text, kMaxStoreFileBytes).is_object()) {
        return std::unexpected(name_ + " would not be readable again: over " + std::to_string(kMaxStoreFileBytes) +
                               " bytes or nested too deeply");
    }
    return text;
}

void SettingsStore::read() {
    if (!dir_) return;  // nothing to read: the store starts empty
    auto contents = read_contents(path());
    data_ = std::move(contents.object);
    file_unreadable_ = contents.unreadable;
}

std::expected<void, std::string> SettingsStore::save() {
    if (!dir_) return std::unexpected("no folder to save " + escape_outside_text(name_) + " in: " + dir_.error());
    if (const auto error = create_private_dir(*dir_)) {
        return std::unexpected("could not create " + shown_path(*dir_) + ": " + error.message());
    }
    // A file the next start could not read would lose every setting in it.
    auto text = readable_text();
    if (!text) return std::unexpected(text.error());
    if (file_unreadable_) {
        if (auto kept = keep_unreadable_file(); !kept) return kept;
    }
    // Private like the rest of the data folder.
    return write_atomically(path(), *text, 0600);
}

// A hand-edited file with one stray comma would otherwise lose every setting
// in it without a trace. An earlier kept copy is never replaced: the next
// one is "NAME.bad.2", then ".bad.3" and so on.
std::expected<void, std::string> SettingsStore::keep_unreadable_file() {
    constexpr int kMaxKeptCopies = 1000;
    for (int copy = 1; copy <= kMaxKeptCopies; ++copy) {
        const std::string bad_name = name_ + ".bad" + (copy == 1 ? "" : "." + std::to_string(copy));
        const auto bad_path = *dir_ / bad_name;
        const bool kept = renameat2(AT_FDCWD, path().c_str(), AT_FDCWD, bad_path.c_str(), RENAME_NOREPLACE) == 0;
        if (!kept && errno == EEXIST) continue;
        if (!kept && errno != ENOENT) {
            return std::unexpected("could not keep " + shown_path(path()) + " as " + escape_outside_text(bad_name) + ": " +
                                   std::strerror(errno));
        }
        if (kept) {
            logf("settings: {} is not a readable JSON object — kept as {}", escape_outside_text(name_),
                 escape_outside_text(bad_name));
        }
        file_unreadable_ = false;
        return {};
    }
    return std::unexpected("could not keep " + shown_path(path()) + ": " + std::to_string(kMaxKeptCopies) +
                           " copies kept already");
}

std::expected<SettingsStore*, std::string> SettingsStores::load(std::string_view name) {
    if (auto* open = find(name)) return open;
    auto store = SettingsStore::load(dir_, name);
    if (!store) return std::unexpected(store.error());
    return &stores_.emplace(std::string(name), std::move(*store)).first->second;
}

SettingsStore* SettingsStores::find(std::string_view name) {
    const auto it = stores_.find(name);
    return it == stores_.end() ? nullptr : &it->second;
}

void SettingsStores::save_all() {
    for (auto& [name, store] : stores_) {
        if (auto saved = store.save(); !saved) {
            logf("settings: could not save {} — {}", escape_outside_text(name), saved.error());
        }
    }
}

bool starts_in_background(SettingsStores& stores) {
    const auto store = stores.load(kSettingsFile);
    if (!store) return false;
    const auto value = (*store)->get("startInBackground");
    return value && value->is_boolean() && value->get<bool>();
}

}  // namespace calmora

/*
 * Carries out one settings-store operation, chosen by comparing its name against a chain of cases.
 * The store name is decoded and the store loaded before the operation is looked at, so those
 * errors come first whatever was asked. Operations on the whole store are answered next, and the
 * ones that need a key follow.
 */
#include "bridge/store_plugin.h"

#include "bridge/command_args.h"
#include "bridge/plugin_replies.h"

namespace calmora {

using nlohmann::json;
using Kind = CommandReply::Kind;
using reply::answer;
using reply::failure;

CommandReply store_plugin(SettingsStores* stores, std::string_view op, const json& args) {
    auto name = command_arg<std::string>("plugin:store", args, "name");
    if (!name) return {Kind::BadArguments, name.error()};
    if (!stores) return failure("no app data dir for settings");
    auto loaded = stores->load(*name);
    if (!loaded) return failure(loaded.error());
    SettingsStore& store = **loaded;
    if (op == "load" || op == "get_store") return answer(*name);
    if (op == "save") return reply::from(store.save());
    if (op == "reload") {
        store.reload();
        return answer(nullptr);
    }
    if (op == "clear" || op == "reset") {
        store.clear();
        return answer(nullptr);
    }
    if (op == "length") return answer(store.length());
    if (op == "keys") return answer(store.keys());
    if (op == "values") return answer(store.values());
    if (op == "entries") return answer(store.entries());
    // From here on a key is required, so a name matching none of the cases reaches the not-found
    // answer only when the call carries a key.
    auto key = command_arg<std::string>("plugin:store", args, "key");
    if (!key) return {Kind::BadArguments, key.error()};
    if (op == "get") return answer(store.get(*key).value_or(nullptr));
    if (op == "has") return answer(store.has(*key));
    if (op == "delete") return answer(store.erase(*key));
    if (op == "set") {
        // The arguments are const, and indexing a const JSON object with a missing key is
        // undefined, so presence is tested first. An explicit null counts as present.
        if (!args.contains("value")) return {Kind::BadArguments, "invalid args `value` for command `plugin:store`: missing key"};
        store.set(*key, Json(args["value"]));
        return answer(nullptr);
    }
    return reply::not_found("store", op);
}

}  // namespace calmora

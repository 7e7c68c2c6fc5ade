#include "state.hpp"

#include <fstream>
#include <sstream>

#include "body.hpp"

namespace korvel::sandbox {
namespace {

Status readList(const Json& value, const char* key, Json& out) {
    const auto it = value.find(key);
    if (it == value.end()) return {};
    if (!it->is_array()) return fail(std::string("state member \"") + key + "\" must be an array");
    out = *it;
    return {};
}

}  // namespace

Result<AccountState> stateFromJSON(const Json& value) {
    if (!value.is_object()) return fail("state must be a JSON object");
    AccountState state;
    if (const auto it = value.find("account"); it != value.end()) {
        if (!it->is_object()) return fail("state member \"account\" must be an object");
        state.account = *it;
    }
    for (auto [key, list] : {std::pair{"vps", &state.vps}, {"containers", &state.containers},
                             {"deployments", &state.deployments}, {"transactions", &state.transactions},
                             {"domains", &state.domains}}) {
        if (auto s = readList(value, key, *list); !s) return std::unexpected(s.error());
    }
    return state;
}

Json stateToJSON(const AccountState& state) {
    return Json{{"account", state.account},           {"vps", state.vps},
                {"containers", state.containers},     {"deployments", state.deployments},
                {"transactions", state.transactions}, {"domains", state.domains}};
}

Result<AccountState> loadStateFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read state file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    const Json value = Json::parse(text.str(), nullptr, false);
    if (value.is_discarded()) return fail("state file " + path + " is not valid JSON");
    auto state = stateFromJSON(value);
    if (!state) return failWrap("state file " + path, state.error());
    return state;
}

Result<AccountState> seedNamed(std::string_view name) {
    if (name == "demo") return demoSeed();
    if (name == "empty") return emptySeed();
    if (name == "team") return teamSeed();
    return fail("unknown seed \"" + std::string(name) + "\" (use demo, team or empty)");
}

Json* findVPS(AccountState& state, std::string_view id) {
    for (auto& vps : state.vps) {
        if (vps.is_object() && vps.contains("id") && idText(vps["id"]) == id) return &vps;
    }
    return nullptr;
}

}  // namespace korvel::sandbox

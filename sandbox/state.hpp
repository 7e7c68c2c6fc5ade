#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"
#include "message.hpp"

namespace korvel::sandbox {

// The account the sandbox serves. Records are kept as raw JSON so a test
// can plant values of the wrong type and see how the client copes.
struct AccountState {
    Json account = Json::object();      // id, email, role, balance, ...
    Json vps = Json::array();
    Json containers = Json::array();
    Json deployments = Json::array();
    Json transactions = Json::array();  // newest first, as the history lists them
    Json domains = Json::array();       // each with the "vps_id" it belongs to
};

// Reads the state format; a missing member means an empty list (or an
// empty account), a member of the wrong kind is refused.
Result<AccountState> stateFromJSON(const Json& value);
Json stateToJSON(const AccountState& state);
Result<AccountState> loadStateFile(const std::string& path);

// "demo", "team" or "empty".
Result<AccountState> seedNamed(std::string_view name);
AccountState demoSeed();
AccountState emptySeed();
AccountState teamSeed();

// The VPS record with that identifier, or null.
Json* findVPS(AccountState& state, std::string_view id);

}  // namespace korvel::sandbox

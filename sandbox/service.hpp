#pragma once

#include <chrono>
#include <map>
#include <string>

#include "exec_shell.hpp"
#include "faults.hpp"
#include "request_log.hpp"
#include "state.hpp"
#include "tokens.hpp"

namespace korvel::sandbox {

// A device login started by POST /cli/auth/init.
struct DeviceLogin {
    std::string userCode;
    std::chrono::steady_clock::time_point expiresAt;
    std::string accessToken;  // set once granted; later polls get the same token
};

// Everything the fake service knows. The server runs on one thread, so the
// endpoints use it without locking.
struct Service {
    Service(AccountState initial, std::string configuredToken)
        : state(std::move(initial)), tokens(std::move(configuredToken)) {}

    AccountState state;
    TokenStore tokens;
    FaultSet faults;
    RequestRecorder recorder;
    std::map<std::string, DeviceLogin> deviceLogins;  // by device code
    std::map<std::string, ShellSession> shells;       // by VPS identifier
    std::string webRoot;  // the web host's files under "/cli/"; empty: none served
};

}  // namespace korvel::sandbox

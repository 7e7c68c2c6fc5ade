#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell_process.hpp"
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
    // Open invoices of the custom-domain add-on: invoice number to VPS id.
    std::map<std::string, std::string> addonInvoices;
    std::string webRoot;  // the web host's files under "/cli/"; empty: none served

    // A change of state under way: the VPS shows its passing status
    // (STARTING, CREATING, ...) until `due`, then `end`.
    struct Transition {
        std::chrono::steady_clock::time_point due;
        std::string end;  // a status, or "vanish": gone from the list
    };
    std::map<std::string, Transition> transitions;  // by VPS identifier
    // How long starts, stops and upgrades take, and new orders.
    std::chrono::milliseconds transitionTime{3000};
    std::chrono::milliseconds provisioningTime{5000};
    // By VPS name: how its next change of state ends instead of its own end.
    std::map<std::string, std::string> scriptedEnds;

    // Real shells run only when the sandbox was started with --allow-shell;
    // then `scratch` is where they run.
    bool allowShell = false;
    std::chrono::milliseconds execTimeout{30000};
    std::unique_ptr<ScratchArea> scratch;
    // By VPS identifier: the shell exec commands run in, and the shell a
    // terminal in shell mode attaches to, both kept between connections as
    // the service keeps its tmux session.
    std::map<std::string, std::shared_ptr<ExecShell>> execShells;
    std::map<std::string, std::shared_ptr<PtyShell>> terminals;
    // How to push off the connection attached to a VPS's terminal, when
    // another one takes it over.
    std::map<std::string, std::function<void()>> attached;

    void resetShells() {
        execShells.clear();
        terminals.clear();
    }
    // A deleted VPS takes its shells and its terminal connection along.
    void forgetShells(const std::string& vpsId) {
        execShells.erase(vpsId);
        terminals.erase(vpsId);
        if (auto connection = attached.find(vpsId); connection != attached.end()) connection->second();
    }
};

}  // namespace korvel::sandbox

#pragma once

#include <utility>
#include <memory>
#include <optional>
#include <variant>
#include <string>

#include "common/error.hpp"
#include "message.hpp"
#include "service.hpp"

namespace korvel::sandbox {

inline constexpr const char* kTerminalPath = "/vps/terminal";
inline constexpr const char* kShellDisabled =
    "this sandbox does not run commands: start it with --allow-shell to let exec and terminal sessions "
    "run a real shell on this machine";

bool isRunning(const Json& vps);

// The VPS's exec shell, made on first use.
Result<std::shared_ptr<ExecShell>> execShellFor(Service& service, const std::string& vpsId);

// What a terminal connection asks for, once its query passed the checks.
struct TerminalRequest {
    std::string vpsId;
    std::string hostname;
    PtyShell::Kind kind = PtyShell::Kind::Shell;
};

// Checks the token, the switch, the VPS and the mode of a terminal request;
// the HTTP answer that refuses it, or what to open.
std::variant<ApiResponse, TerminalRequest> admitTerminal(Service& service, const ApiRequest& request);

}  // namespace korvel::sandbox

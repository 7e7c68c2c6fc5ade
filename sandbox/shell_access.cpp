// Who may reach a real shell, and the shells each VPS keeps.
#include "shell_access.hpp"

#include <cctype>

#include "body.hpp"
#include "envelope.hpp"
#include "router.hpp"

namespace korvel::sandbox {

// Status is compared upper-cased, so "running" and "Running" both pass.
bool isRunning(const Json& vps) {
    std::string status = stringOr(vps, "status");
    for (auto& c : status) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return status == "RUNNING";
}

// Each VPS keeps one exec shell, reused between calls; a new one is stored only when both its
// directory and command file were made. `scratch` is dereferenced here, so it must be set before
// any exec shell is asked for.
Result<std::shared_ptr<ExecShell>> execShellFor(Service& service, const std::string& vpsId) {
    if (auto found = service.execShells.find(vpsId); found != service.execShells.end()) return found->second;
    auto directory = service.scratch->directoryFor(vpsId);
    if (!directory) return std::unexpected(directory.error());
    auto commandFile = service.scratch->commandFileFor(vpsId);
    if (!commandFile) return std::unexpected(commandFile.error());
    auto shell = std::make_shared<ExecShell>(std::move(*directory), std::move(*commandFile));
    service.execShells[vpsId] = shell;
    return shell;
}

// Refusals come in order: bad token 401, shells disabled 403, unknown VPS 404, not running 409,
// then a bad mode 400; a missing mode also gives 400. "shell" keeps the default kind of
// TerminalRequest, and "console" switches it.
std::variant<ApiResponse, TerminalRequest> admitTerminal(Service& service, const ApiRequest& request) {
    auto query = [&](const char* name) {
        const auto found = request.query.find(name);
        return found == request.query.end() ? std::string() : found->second;
    };
    const std::string token = query("token");
    if (!service.tokens.accepts(token)) return failure(401, token.empty() ? "missing token" : "invalid or expired token");
    if (!service.allowShell) return failure(403, kShellDisabled);
    const std::string id = query("uuid");
    const Json* vps = findVPS(service.state, id);
    if (id.empty() || !vps) return failure(404, "VPS not found");
    if (!isRunning(*vps)) return failure(409, "VPS is not running");
    TerminalRequest admitted{id, stringOr(*vps, "name")};
    const std::string mode = query("mode");
    if (mode == "console") {
        admitted.kind = PtyShell::Kind::Console;
    } else if (mode != "shell") {
        return failure(400, "mode must be shell or console");
    }
    return admitted;
}

namespace {

// The terminal is a WebSocket; a plain request learns why it got nothing.
ApiResponse terminalWithoutUpgrade(Service& service, const ApiRequest& request) {
    // The same checks as the WebSocket path run first, so a plain request sees the real refusal;
    // only an admitted one gets 426.
    auto admitted = admitTerminal(service, request);
    if (auto* refused = std::get_if<ApiResponse>(&admitted)) return *refused;
    return failure(426, "this endpoint speaks WebSocket: send an upgrade request");
}

}  // namespace

void addTerminalRoutes(Router& router) {
    // The token comes in the query, so the route itself is open.
    router.add("GET", kTerminalPath, Access::Open, terminalWithoutUpgrade);
}

}  // namespace korvel::sandbox

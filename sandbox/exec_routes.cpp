// One-shot commands on a running VPS, run by a real shell of the sandbox host.
#include <cctype>

#include "body.hpp"
#include "envelope.hpp"
#include "router.hpp"
#include "shell_access.hpp"

namespace korvel::sandbox {
namespace {

boost::asio::awaitable<ApiResponse> exec(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) co_return failure(400, body.error().text());
    auto id = requiredString(*body, "uuid");
    if (!id) co_return failure(400, id.error().text());
    const auto command = body->find("command");
    if (command == body->end() || !command->is_string()) co_return failure(400, "command must be a string");
    if (!service.allowShell) co_return failure(403, kShellDisabled);
    const Json* vps = findVPS(service.state, *id);
    if (!vps) co_return failure(404, "VPS not found");
    if (!isRunning(*vps)) co_return refusal("VPS is not running");

    auto shell = execShellFor(service, *id);
    if (!shell) co_return failure(500, shell.error().text());
    // Held here too: a state reset while the command runs must not pull the
    // shell away under it.
    const std::shared_ptr<ExecShell> running = *shell;
    const auto outcome = co_await running->run(command->get<std::string>(), service.execTimeout);
    if (!outcome) co_return failure(500, outcome.error().text());
    co_return answerData(Json{{"output", outcome->output}, {"exit_code", outcome->exitCode}});
}

}  // namespace

void addExecRoutes(Router& router) {
    router.addAsync("POST", "/vps/session/exec", Access::Bearer, exec);
}

}  // namespace korvel::sandbox

// One-shot commands on a running VPS.
#include <cctype>

#include "body.hpp"
#include "envelope.hpp"
#include "router.hpp"

namespace korvel::sandbox {
namespace {

bool isRunning(const Json& vps) {
    std::string status = stringOr(vps, "status");
    for (auto& c : status) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return status == "RUNNING";
}

ApiResponse exec(Service& service, const ApiRequest& request) {
    auto body = objectBody(request);
    if (!body) return failure(400, body.error().text());
    auto id = requiredString(*body, "uuid");
    if (!id) return failure(400, id.error().text());
    const auto command = body->find("command");
    if (command == body->end() || !command->is_string()) return failure(400, "command must be a string");
    const Json* vps = findVPS(service.state, *id);
    if (!vps) return failure(404, "VPS not found");
    if (!isRunning(*vps)) return refusal("VPS is not running");

    const ExecResult result = runInSession(service.shells[*id], stringOr(*vps, "name"), command->get<std::string>());
    return answerData(Json{{"output", result.output}, {"exit_code", result.exitCode}});
}

}  // namespace

void addExecRoutes(Router& router) {
    router.add("POST", "/vps/session/exec", Access::Bearer, exec);
}

}  // namespace korvel::sandbox

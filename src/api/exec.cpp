// The session's two endpoints: exec, and the terminal's WebSocket.
#include "api/exec.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace korvel::api {
namespace {

void replaceFirst(std::string& text, std::string_view what, std::string_view with) {
    if (const auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

Result<ExecResponse> execInSession(Client& client, std::string_view vpsID, std::string_view command) {
    const nlohmann::json request = {{"uuid", vpsID}, {"command", command}};
    auto body = client.post("/vps/session/exec", request);
    if (!body) return failWrap("failed to execute command", body.error());
    auto answer = decode<ExecResponse>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    return answer;
}

// The path is appended to the address as it is. The VPS's id is the
// service's and may hold anything, so it is escaped as one query value.
std::string terminalURL(std::string apiBase, std::string_view vpsID, std::string_view token, std::string_view mode) {
    replaceFirst(apiBase, "https://", "wss://");
    replaceFirst(apiBase, "http://", "ws://");
    return fmt::format("{}/vps/terminal?uuid={}&token={}&mode={}&force=true", apiBase, queryEscape(vpsID), token,
                       mode);
}

}  // namespace korvel::api

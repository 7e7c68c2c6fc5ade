// The login endpoints.
#include "api/auth.hpp"

#include <string>

namespace korvel::api {
namespace {

// Tags a failure with the step that produced it: Request when the call itself failed, Decode when
// the body could not be read as Answer.
template <typename Answer>
std::expected<Answer, AuthCallFailure> called(Result<std::string> body) {
    if (!body) return std::unexpected(AuthCallFailure{AuthCallFailure::Step::Request, std::move(body.error())});
    auto answer = decode<Answer>(*body);
    if (!answer) return std::unexpected(AuthCallFailure{AuthCallFailure::Step::Decode, std::move(answer.error())});
    return std::move(*answer);
}

}  // namespace

// Sends no body. A success flag of false fails with the fixed text and drops the answer's own
// message.
Result<CLIAuthInitData> startDeviceLogin(Client& client) {
    auto answer = client.post("/cli/auth/init", std::nullopt);
    if (!answer) return failWrap("failed to initiate auth", answer.error());
    auto init = decode<CLIAuthInitResponse>(*answer);
    if (!init) return failWrap("failed to parse response", init.error());
    if (!init->success) return fail("auth init failed");
    return std::move(init->data);
}

std::expected<CLIAuthPollResponse, AuthCallFailure> pollDeviceLogin(Client& client, std::string_view deviceCode) {
    // The device code is escaped, so it reaches the service as one query value whatever it holds.
    return called<CLIAuthPollResponse>(client.get("/cli/auth/poll?device_code=" + queryEscape(deviceCode)));
}

// Only the data member is returned; a failure keeps the step and cause given by called.
std::expected<MeData, AuthCallFailure> currentLogin(Client& client) {
    auto me = called<MeResponse>(client.get("/auth/me"));
    if (!me) return std::unexpected(std::move(me.error()));
    return std::move(me->data);
}

}  // namespace korvel::api

#pragma once

#include <expected>
#include <string_view>

#include "api/client.hpp"
#include "api/records.hpp"
#include "common/error.hpp"

namespace korvel::api {

// The device-authorization login and the check of a login.

// Asks for a device code and the address where the user enters it. Fails
// with "failed to initiate auth: ...", "failed to parse response: ..." or,
// when the service says no, "auth init failed".
Result<CLIAuthInitData> startDeviceLogin(Client& client);

// The calls whose failures the login words by step: a request that did not
// get through (or was refused), or an answer that could not be read.
struct AuthCallFailure {
    enum class Step { Request, Decode } step;
    Error cause;
};

// One look at whether the user has approved the device code yet; the
// answer's own verdict is the caller's to read.
std::expected<CLIAuthPollResponse, AuthCallFailure> pollDeviceLogin(Client& client, std::string_view deviceCode);

// Who the client's token logs in. A refused token is a Request failure whose
// cause carries the service's APIError.
std::expected<MeData, AuthCallFailure> currentLogin(Client& client);

}  // namespace korvel::api

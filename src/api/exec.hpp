// A VPS's persistent session: one command run in it by the service, and the
// address of the terminal that opens it interactively.
#pragma once

#include <string>
#include <string_view>

#include "api/client.hpp"
#include "api/records.hpp"
#include "common/error.hpp"

namespace korvel::api {

// Runs `command` in the session of the VPS with the id `vpsID` and gives the
// service's answer, which says itself whether the command could be run.
// Fails with "failed to execute command: ..." when the request does, and
// "failed to parse response: ..." when the answer cannot be read.
Result<ExecResponse> execInSession(Client& client, std::string_view vpsID, std::string_view command);

// The terminal's WebSocket address for the VPS with the id `vpsID`, in
// `mode` ("shell" or "console"), on the service at `apiBase`. Only the first
// "https://", then the first "http://", becomes the WebSocket scheme,
// wherever it stands. The token goes into the query as given: the caller
// escapes it, or puts in a stand-in for a line that must not show it.
std::string terminalURL(std::string apiBase, std::string_view vpsID, std::string_view token, std::string_view mode);

}  // namespace korvel::api

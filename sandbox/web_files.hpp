#pragma once

#include <optional>

#include "message.hpp"
#include "service.hpp"

namespace korvel::sandbox {

// The web host's files, when the sandbox serves a web root: GET of
// "/cli/NAME" (one path segment, so never an API endpoint) answers with the
// file NAME of the web root, or 404. Nothing outside the web root is
// reachable. Other requests are not the web host's.
std::optional<ApiResponse> webFile(const Service& service, const ApiRequest& request);

}  // namespace korvel::sandbox

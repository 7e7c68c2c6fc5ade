#pragma once

#include <string>
#include <string_view>

namespace korvel::api {

// A traced answer may carry credentials of its own (the login poll hands out
// the access and refresh tokens): their string values are shown as [TOKEN],
// everything else byte for byte as received. A key counts as the decoder
// would read it (escapes resolved, letter case ignored), and each string of
// the body is looked at once, so a large body costs a single pass.
std::string withCredentialsMasked(std::string_view body);

}  // namespace korvel::api

#pragma once

#include <set>
#include <string>
#include <string_view>

namespace korvel::sandbox {

// The bearer tokens the sandbox accepts: the one given on the command line
// and every token it has issued through the device login.
class TokenStore {
public:
    explicit TokenStore(std::string configured) : configured_(std::move(configured)) {}

    bool accepts(std::string_view token) const;
    // The token inside an "Authorization: Bearer ..." header, if accepted.
    bool acceptsHeader(std::string_view authorization) const;
    std::string issue();

private:
    std::string configured_;
    std::set<std::string, std::less<>> issued_;
};

// What may be shown of a credential: "Bearer [VALID]" for an accepted
// token, "Bearer [TOKEN]" for any other, never the token itself.
std::string maskAuthorization(std::string_view authorization, const TokenStore& tokens);

// The target with the value of a "token" query member masked the same way
// (the terminal address carries the token in its query).
std::string maskTarget(std::string_view target, const TokenStore& tokens);

}  // namespace korvel::sandbox

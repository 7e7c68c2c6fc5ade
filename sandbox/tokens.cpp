#include "tokens.hpp"

#include "ids.hpp"
#include "url.hpp"

namespace korvel::sandbox {
namespace {

constexpr std::string_view bearerPrefix = "Bearer ";

std::string_view bearerToken(std::string_view authorization) {
    if (authorization.substr(0, bearerPrefix.size()) != bearerPrefix) return {};
    return authorization.substr(bearerPrefix.size());
}

std::string maskedValue(std::string_view token, const TokenStore& tokens) {
    if (token.empty()) return {};
    return tokens.accepts(token) ? "[VALID]" : "[TOKEN]";
}

}  // namespace

bool TokenStore::accepts(std::string_view token) const {
    if (token.empty()) return false;
    return token == configured_ || issued_.find(token) != issued_.end();
}

bool TokenStore::acceptsHeader(std::string_view authorization) const {
    return accepts(bearerToken(authorization));
}

std::string TokenStore::issue() {
    std::string token = "ksb_" + randomHex(24);
    issued_.insert(token);
    return token;
}

std::string maskAuthorization(std::string_view authorization, const TokenStore& tokens) {
    if (authorization.substr(0, bearerPrefix.size()) != bearerPrefix) return "[REDACTED]";
    return std::string(bearerPrefix) + maskedValue(bearerToken(authorization), tokens);
}

std::string maskTarget(std::string_view target, const TokenStore& tokens) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) return std::string(target);
    std::string out(target.substr(0, mark + 1));
    std::string_view rest = target.substr(mark + 1);
    bool first = true;
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        if (!first) out += '&';
        first = false;
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && percentDecode(pair.substr(0, eq)) == "token") {
            out += std::string(pair.substr(0, eq + 1)) + maskedValue(percentDecode(pair.substr(eq + 1)), tokens);
        } else {
            out += pair;
        }
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return out;
}

}  // namespace korvel::sandbox

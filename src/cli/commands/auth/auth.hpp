#pragma once

// The auth command family: the login (the bare word), its status and the
// logout.
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"

namespace korvel::cli {

enum class AuthAction { Login, LoginWithToken, Status, Logout };

struct AuthOptions {
    AuthAction action = AuthAction::Login;
};

// The login asks for its code without a login, and shows its requests with
// --verbose; the check of a login never traces. The logout never calls the
// service.
inline constexpr ClientNeeds kAuthLoginNeeds{.login = false, .trace = true};
inline constexpr ClientNeeds kAuthStatusNeeds{.login = true, .trace = false};

// "auth", "auth --with-token", "auth status", "auth logout"; anything after
// the subcommand is ignored, but for a help flag after "logout", which asks
// for the help.
Parsed<AuthOptions> parseAuth(const Args& args);
Status runAuth(const AuthOptions& options, Console& console);
std::vector<HelpSection> authHelp();

// Where the login takes its waiting and its notion of now. The program
// always waits for real; tests pass a clock that only records the sleeps,
// so the whole three-attempt schedule runs in milliseconds.
struct LoginClock {
    std::function<void(std::chrono::seconds)> sleep;
    std::function<std::int64_t()> unixNow;  // seconds since the Unix epoch
};

LoginClock systemLoginClock();

// The device-authorization login.
Status doAuth(Console& console, const LoginClock& clock);

// Stores a token read from standard input, once the service has said whom
// it logs in.
Status loginWithToken(Console& console);
Status authStatus(Console& console);
Status authLogout(Console& console);

}  // namespace korvel::cli

// The device-authorization login: show a code, wait for the user to approve
// it in a browser, and keep the token that the service then grants.
#include <csignal>
#include <limits>
#include <thread>
#include <unistd.h>

#include "api/auth.hpp"
#include "cli/commands/auth/auth.hpp"
#include "config/config.hpp"

namespace korvel::cli {
namespace {

// The schedule is fixed: the service's own "interval" and "expires_in" for
// the device code are not consulted.
constexpr int pollAttempts = 3;
constexpr int secondsBeforePoll = 15;

enum class PollOutcome { NetworkError, ParseError, Pending, Expired, Denied, Authorized, Unexpected };

struct PollResult {
    PollOutcome outcome;
    api::CLIAuthPollData grant;  // filled only when authorized
};

struct OutcomeLine {
    const char* color;
    const char* mark;
    const char* label;  // padded to cover the longest countdown text
};

OutcomeLine outcomeLine(PollOutcome outcome, const Palette& c) {
    switch (outcome) {
        case PollOutcome::NetworkError: return {c.red, "✗", "Network error        "};
        case PollOutcome::ParseError: return {c.red, "✗", "Parse error          "};
        case PollOutcome::Pending: return {c.yellow, "…", "Not yet authorized   "};
        case PollOutcome::Expired: return {c.red, "✗", "Code expired         "};
        case PollOutcome::Denied: return {c.red, "✗", "Access denied        "};
        case PollOutcome::Authorized: return {c.green, "✓", "Authorized!          "};
        case PollOutcome::Unexpected: break;
    }
    return {c.yellow, "?", "Unexpected response  "};
}

// The order matters: a refusal or a pending state wins over a token that
// happens to ride along in the same answer.
PollResult classifyPoll(std::expected<api::CLIAuthPollResponse, api::AuthCallFailure> poll) {
    if (!poll && poll.error().step == api::AuthCallFailure::Step::Request) return {PollOutcome::NetworkError, {}};
    if (!poll) return {PollOutcome::ParseError, {}};
    const std::string& state = poll->error.empty() ? poll->message : poll->error;
    if (state == "authorization_pending") return {PollOutcome::Pending, {}};
    if (state == "expired_token") return {PollOutcome::Expired, {}};
    if (state == "access_denied") return {PollOutcome::Denied, {}};
    if (poll->success && !poll->data.accessToken.empty()) return {PollOutcome::Authorized, std::move(poll->data)};
    return {PollOutcome::Unexpected, {}};
}

// Ctrl+C while waiting must not leave the prompt glued to the countdown.
// Only async-signal-safe calls here; stdout holds nothing unflushed because
// every redraw is flushed.
extern "C" void endLoginOnInterrupt(int) {
    const char newline = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, &newline, 1);
    ::_exit(130);
}

// Holds the interrupt handler for the waiting part of the login only, so an
// interrupt never lands in the middle of storing the credentials.
class InterruptEndsLogin {
public:
    InterruptEndsLogin() {
        struct sigaction action {};
        action.sa_handler = endLoginOnInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptEndsLogin() { ::sigaction(SIGINT, &previous_, nullptr); }
    InterruptEndsLogin(const InterruptEndsLogin&) = delete;
    InterruptEndsLogin& operator=(const InterruptEndsLogin&) = delete;

private:
    struct sigaction previous_ {};
};

void showCode(Console& console, const api::CLIAuthInitData& init) {
    const Palette& c = console.palette();
    console.writeOut("\n");
    console.outf("  {}Visit:{} {}{}{}\n", c.bold, c.reset, c.cyan, terminalSafe(init.verificationURL), c.reset);
    console.outf("  {}Enter code:{} {}{}{}{}\n", c.bold, c.reset, c.yellow, c.bold, terminalSafe(init.userCode),
                 c.reset);
    console.writeOut("\n");
}

void countDown(Console& console, int attempt, const LoginClock& clock) {
    const Palette& c = console.palette();
    // Where nothing is redrawn the wait is silent, and its outcome is the
    // attempt's only line.
    if (!console.redrawsOnOut()) {
        clock.sleep(std::chrono::seconds(secondsBeforePoll));
        return;
    }
    console.outf("{}→{} Attempt {}/{}: Waiting for authorization", c.blue, c.reset, attempt, pollAttempts);
    for (int left = secondsBeforePoll; left >= 1; --left) {
        console.outf("\r{}→{} Attempt {}/{}: Checking in {:2d}s...  ", c.blue, c.reset, attempt, pollAttempts, left);
        console.flushOut();
        clock.sleep(std::chrono::seconds(1));
    }
    console.outf("\r{}→{} Attempt {}/{}: Polling...            ", c.blue, c.reset, attempt, pollAttempts);
    console.flushOut();
}

void writeOutcome(Console& console, PollOutcome outcome, int attempt) {
    const Palette& c = console.palette();
    const OutcomeLine line = outcomeLine(outcome, c);
    if (!console.redrawsOnOut()) {
        // Nothing to cover: the line as a terminal ends up showing it,
        // without the padding.
        std::string_view label(line.label);
        label.remove_suffix(label.size() - label.find_last_not_of(' ') - 1);
        console.outf("{}{}{} Attempt {}/{}: {}\n", line.color, line.mark, c.reset, attempt, pollAttempts, label);
    } else {
        console.outf("\r{}{}{} Attempt {}/{}: {}\n", line.color, line.mark, c.reset, attempt, pollAttempts,
                     line.label);
    }
    console.flushOut();
}

Result<api::CLIAuthPollData> waitForApproval(Console& console, api::Client& client, const std::string& deviceCode,
                                             const LoginClock& clock) {
    const InterruptEndsLogin interruptEndsLogin;
    for (int attempt = 1; attempt <= pollAttempts; ++attempt) {
        countDown(console, attempt, clock);
        PollResult result = classifyPoll(api::pollDeviceLogin(client, deviceCode));
        writeOutcome(console, result.outcome, attempt);
        switch (result.outcome) {
            case PollOutcome::Expired: return fail("authorization expired. Please try again");
            case PollOutcome::Denied: return fail("authorization denied");
            case PollOutcome::Authorized: return std::move(result.grant);
            default: break;
        }
    }
    return fail(fmt::format("authorization failed after {} attempts. Please try again", pollAttempts));
}

// A lifetime far beyond the end of time is clamped rather than wrapped into
// the past.
std::int64_t expiryAfter(std::int64_t now, std::int64_t lifetimeSeconds) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    if (lifetimeSeconds > 0 && now > max - lifetimeSeconds) return max;
    if (lifetimeSeconds < 0 && now < min - lifetimeSeconds) return min;
    return now + lifetimeSeconds;
}

Status storeLogin(Console& console, const api::CLIAuthPollData& grant, std::int64_t now) {
    // A token with a line break would become a header of its own on every
    // later request, so the server's answer is checked before it is kept.
    if (auto valid = config::validateToken(grant.accessToken); !valid) {
        return failWrap("invalid login answer", valid.error());
    }
    const config::Credentials credentials{grant.accessToken, grant.refreshToken, grant.email,
                                          expiryAfter(now, grant.expiresIn)};
    const std::string profile = TRY(console.profileName());
    if (auto saved = config::saveCredentials(credentials, profile); !saved) {
        return failWrap("failed to save credentials", saved.error());
    }
    const Palette& c = console.palette();
    console.writeOut("\n");
    console.printSuccess("Successfully authenticated as {}{}{}", c.cyan, grant.email, c.reset);
    // As auth status words it: the login's outcome, never its token.
    if (console.writesDocument()) console.writeDocument({{"authenticated", true}, {"email", grant.email}});
    return {};
}

}  // namespace

LoginClock systemLoginClock() {
    return {[](std::chrono::seconds duration) { std::this_thread::sleep_for(duration); },
            [] {
                return std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                    .count();
            }};
}

Status doAuth(Console& console, const LoginClock& clock) {
    console.printInfo("Initiating authentication...");
    api::Client client = TRY(clientFor(console, kAuthLoginNeeds));

    const api::CLIAuthInitData init = TRY(api::startDeviceLogin(client));
    showCode(console, init);

    const api::CLIAuthPollData grant = TRY(waitForApproval(console, client, init.deviceCode, clock));
    return storeLogin(console, grant, clock.unixNow());
}

}  // namespace korvel::cli

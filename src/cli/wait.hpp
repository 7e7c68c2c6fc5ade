#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.hpp"
#include "cli/args.hpp"
#include "cli/console.hpp"
#include "cli/options.hpp"

namespace korvel::cli {

inline constexpr std::chrono::seconds kDefaultWaitTimeout{300};
inline constexpr std::chrono::seconds kWaitPollInterval{2};

// --wait and --timeout, options of the commands that change a VPS's state.
struct WaitOptions {
    bool enabled = false;
    std::chrono::seconds timeout = kDefaultWaitTimeout;
};

// "90s", "2m", "1h": a whole number above zero and one unit. Anything
// else, or a length too large to count in milliseconds, is nothing.
std::optional<std::chrono::seconds> parseDuration(std::string_view text);

// "45s", "1m30s", "5m", "1h2m3s": the shortest form that reads back.
std::string formatDuration(std::chrono::seconds duration);

// The value of --timeout, or the usage error naming it.
std::expected<void, UsageError> readTimeout(const std::string& value, WaitOptions& wait);

// --wait and --timeout as entries of a command's option list, for a VPS that
// should end in `state`.
template <typename Options>
OptionList<Options> waitOptions(WaitOptions Options::*wait, std::string_view state) {
    return {
        {{"--wait", "", "", "Wait until the VPS is " + std::string(state)},
         [wait](Options& options, const std::string&) -> std::expected<void, UsageError> {
             (options.*wait).enabled = true;
             return {};
         }},
        {{"--timeout", "", "duration", "Stop waiting after this long, e.g., 90s, 2m (default: 5m)"},
         [wait](Options& options, const std::string& value) { return readTimeout(value, options.*wait); }},
    };
}

// The VPS to wait for and the state it should reach, compared without
// regard to case.
struct WaitTarget {
    std::string id;    // empty for a VPS just ordered: then found by `name`
    std::string name;  // as shown, until the list gives its display name
    std::string state;
    // False when the service refused the change: the VPS is then not
    // expected to move, so it is looked at once, not waited for.
    bool changeAccepted = true;
    // For a VPS just ordered: the VPS listed under its name before the
    // order, never taken for the new one.
    std::vector<std::string> namesakes;
};

struct WaitSettings {
    std::chrono::seconds timeout = kDefaultWaitTimeout;
    std::chrono::milliseconds pollInterval = kWaitPollInterval;
};

// The identifiers of the VPS listed under `name` (name or display name),
// taken before an order so that the wait can tell the new VPS from them.
Result<std::vector<std::string>> idsNamed(api::Client& client, const std::string& name);

// Polls the VPS list until the VPS is in the target state, then reports
// it: a success line, or with --json its record. ERROR or FAILED, the VPS
// leaving the list, a failed fetch and the time running out each end the
// wait with an error. Meanwhile a spinner runs on a terminal.
Status waitForState(Console& console, api::Client& client, const WaitTarget& target, const WaitSettings& settings);

}  // namespace korvel::cli

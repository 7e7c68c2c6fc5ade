// --wait: following a VPS through the list until it reaches a state.
#include "cli/wait.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <thread>

#include "api/records.hpp"
#include "api/vps.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// How often the spinner turns between two polls.
constexpr milliseconds kSpinnerFrameTime{125};
// Plain characters: the spinner must read the same without colour and on
// any terminal font.
constexpr std::array<char, 4> kSpinnerFrames{'|', '/', '-', '\\'};

bool isFailedState(const std::string& state) {
    return state == "ERROR" || state == "FAILED";
}

Result<std::vector<api::VPS>> fetchList(api::Client& client) {
    auto list = api::listVPS(client);
    if (!list) return failedCall(list.error(), "failed to fetch services");
    return std::move(*list);
}

bool bearsName(const api::VPS& vps, const std::string& name) {
    return vps.name == name || vps.displayName == name;
}

// The VPS as the list gives it now, or nothing once it is gone from the
// list. Found by identifier once known, since a name may be given to
// another VPS in the meantime; before that, by name, passing over the
// namesakes that were there before the order (the first new one wins).
Result<std::optional<api::VPS>> currentRecord(api::Client& client, const std::string& id, const std::string& name,
                                              const std::vector<std::string>& namesakes) {
    std::vector<api::VPS> servers = TRY(fetchList(client));
    const auto match = std::find_if(servers.begin(), servers.end(), [&](const api::VPS& vps) {
        if (!id.empty()) return vps.id == id;
        return bearsName(vps, name) && std::find(namesakes.begin(), namesakes.end(), vps.id) == namesakes.end();
    });
    if (match == servers.end()) return std::nullopt;
    return std::move(*match);
}

seconds elapsedSince(Clock::time_point start) {
    return std::chrono::duration_cast<seconds>(Clock::now() - start);
}

}  // namespace

std::optional<seconds> parseDuration(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    std::int64_t unit = 0;
    switch (text.back()) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        default: return std::nullopt;
    }
    const std::string_view digits = text.substr(0, text.size() - 1);
    // from_chars alone would take a leading sign or stop early.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (error != std::errc() || end != digits.data() + digits.size() || count <= 0) return std::nullopt;
    // The deadline is a point of the steady clock, counted in nanoseconds:
    // a length beyond about a century would overflow it.
    if (count > std::numeric_limits<std::int64_t>::max() / 1'000'000'000 / unit / 2) return std::nullopt;
    return seconds(count * unit);
}

std::string formatDuration(seconds duration) {
    const std::int64_t total = duration.count();
    const std::int64_t hours = total / 3600, minutes = total % 3600 / 60, secs = total % 60;
    std::string text;
    if (hours > 0) text += std::to_string(hours) + "h";
    if (minutes > 0) text += std::to_string(minutes) + "m";
    if (secs > 0 || text.empty()) text += std::to_string(secs) + "s";
    return text;
}

std::expected<void, UsageError> readTimeout(const std::string& value, WaitOptions& wait) {
    auto duration = parseDuration(value);
    if (!duration) {
        return std::unexpected(UsageError{"Invalid --timeout value '" + value + "': use a duration like 90s, 2m or 1h",
                                          Error("invalid timeout: " + value)});
    }
    wait.timeout = *duration;
    return {};
}

Result<std::vector<std::string>> idsNamed(api::Client& client, const std::string& name) {
    std::vector<std::string> ids;
    for (const api::VPS& vps : TRY(fetchList(client))) {
        if (bearsName(vps, name)) ids.push_back(vps.id);
    }
    return ids;
}

Status waitForState(Console& console, api::Client& client, const WaitTarget& target, const WaitSettings& settings) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + settings.timeout;
    const bool spin = console.liveLineAllowed();
    std::string id = target.id;
    std::string shownName = target.name;
    std::size_t frame = 0;

    for (;;) {
        auto record = currentRecord(client, id, shownName, target.namesakes);
        // Whatever is printed next, the error that main prints included,
        // clears the spinner first.
        if (!record) return std::unexpected(record.error());
        const std::optional<api::VPS>& found = *record;
        if (!found) {
            return fail(fmt::format("VPS '{}' disappeared from the service list while waiting for it to be {}",
                                    shownName, target.state));
        }
        const api::VPS& vps = *found;
        id = vps.id;
        shownName = displayNameOf(vps);
        const std::string state = upperASCII(vps.status);

        if (state == target.state) {
            if (console.options.jsonOutput) {
                console.writeOut(api::encode(vps, true) + "\n");
            } else {
                console.printSuccess("{} is {}", shownName, vps.status);
            }
            // The final record is the one document of a wait.
            if (console.writesDocument()) console.writeDocument(vpsDocument(vps));
            return {};
        }
        if (isFailedState(state)) {
            return fail(fmt::format("VPS '{}' entered {} instead of becoming {}", shownName, vps.status,
                                    target.state));
        }
        if (!target.changeAccepted) {
            return fail(fmt::format("VPS '{}' is {}, not {}, and the service refused the change", shownName,
                                    vps.status, target.state));
        }
        if (Clock::now() >= deadline) {
            return fail(fmt::format("timed out after {} waiting for VPS '{}' to be {}: it is still {}",
                                    formatDuration(settings.timeout), shownName, target.state, vps.status));
        }

        const Clock::time_point nextPoll = std::min(Clock::now() + settings.pollInterval, deadline);
        while (Clock::now() < nextPoll) {
            if (spin) {
                console.drawLiveLine(fmt::format("{} Waiting for {} to be {}... {} ({})",
                                                 kSpinnerFrames[frame++ % kSpinnerFrames.size()], shownName,
                                                 target.state, formatDuration(elapsedSince(start)), vps.status));
            }
            const auto left = std::chrono::duration_cast<milliseconds>(nextPoll - Clock::now());
            std::this_thread::sleep_for(std::max(milliseconds(0), std::min(left, kSpinnerFrameTime)));
        }
    }
}

}  // namespace korvel::cli

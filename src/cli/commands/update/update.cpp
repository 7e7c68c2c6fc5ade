// update: its option, parse, run with the download's progress bar, and its
// help page.
#include "cli/commands/update/update.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "update/install.hpp"

namespace korvel::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Often enough to look alive, seldom enough not to flood a slow terminal.
constexpr std::chrono::milliseconds kRedrawInterval{100};
constexpr int kBarWidth = 30;

// "512 B", "3.4 KiB", "12.0 MiB".
std::string byteCount(double bytes) {
    if (bytes < 1024) return fmt::format("{:.0f} B", bytes);
    if (bytes < 1024.0 * 1024) return fmt::format("{:.1f} KiB", bytes / 1024);
    return fmt::format("{:.1f} MiB", bytes / (1024.0 * 1024));
}

// The download's line on a terminal: a bar and percentage when the size
// is known, the bytes so far, and the average rate.
class ProgressBar {
public:
    explicit ProgressBar(Console& console) : console_(console) {}

    void update(std::uint64_t received, std::optional<std::uint64_t> total) {
        const Clock::time_point now = Clock::now();
        if (!started_) started_ = now;
        const bool finished = total && received >= *total;
        if (drawn_ && !finished && now - lastDraw_ < kRedrawInterval) return;
        lastDraw_ = now;
        drawn_ = true;

        const double seconds = std::chrono::duration<double>(now - *started_).count();
        const std::string rate = seconds > 0 ? byteCount(static_cast<double>(received) / seconds) + "/s" : "";
        std::string line;
        if (total && *total > 0) {
            const std::uint64_t shown = std::min(received, *total);
            const int filled = static_cast<int>(shown * kBarWidth / *total);
            line = fmt::format("[{}{}] {:3}%  {} / {}", std::string(filled, '#'), std::string(kBarWidth - filled, '.'),
                               shown * 100 / *total, byteCount(static_cast<double>(received)),
                               byteCount(static_cast<double>(*total)));
        } else {
            line = fmt::format("{} received", byteCount(static_cast<double>(received)));
        }
        if (!rate.empty()) line += "  " + rate;
        console_.drawLiveLine(line);
    }

private:
    Console& console_;
    std::optional<Clock::time_point> started_;
    Clock::time_point lastDraw_;
    bool drawn_ = false;
};

const OptionList<UpdateOptions>& updateOptions() {
    static const OptionList<UpdateOptions> list{
        {{"--allow-downgrade", "", "", "Also install a published version older than this one"},
         [](UpdateOptions& options, const std::string&) -> std::expected<void, UsageError> {
             options.allowDowngrade = true;
             return {};
         }},
    };
    return list;
}

}  // namespace

std::vector<OptionInfo> updateOptionInfo() {
    return infoOf(updateOptions());
}

Parsed<UpdateOptions> parseUpdate(const Args& args) {
    // A help flag would end the walk, yet here it asks for nothing, and no
    // option takes a value that one could be: passing over the flags reads
    // the rest as it stands.
    Args words;
    std::copy_if(args.begin(), args.end(), std::back_inserter(words), [](const std::string& arg) {
        return !isHelpFlag(arg);
    });
    UpdateOptions options;
    const OptionScan scan = readOptions(words, updateOptions(), options);
    return parsedFrom(scan, options);
}

Status runUpdate(const UpdateOptions& options, Console& console) {
    update::UpdateSettings settings;
    settings.webHost = console.build.webHost;
    settings.publicKey = console.build.updatePublicKey;
    settings.currentVersion = console.build.version;
    settings.allowDowngrade = options.allowDowngrade;
    // The texts come with the manifest's version in them, so they are only
    // ever arguments, never formats.
    // The next line written, status or error, clears the bar first.
    ProgressBar bar(console);
    const update::UpdateHooks hooks{
        [&](const std::string& text) { console.printInfo("{}", text); },
        [&](const std::string& text) { console.printSuccess("{}", text); },
        [&](std::uint64_t received, std::optional<std::uint64_t> total) {
            if (console.liveLineAllowed()) bar.update(received, total);
        },
        {},
        [&](const std::string& published, bool installed) {
            if (!console.writesDocument()) return;
            console.writeDocument(
                {{"current_version", settings.currentVersion}, {"latest_version", published}, {"updated", installed}});
        },
    };
    return update::runUpdate(settings, hooks);
}

std::vector<HelpSection> updateHelp() {
    return {
        {"USAGE",
         "    korvel update\n"},
        {"DESCRIPTION",
         "    Downloads and installs the latest version of Korvel CLI.\n"
         "    On Linux/macOS, may require sudo if installed in /usr/local/bin.\n"},
        {"OPTIONS", optionLines(updateOptionInfo(), 20)},
        {"EXAMPLES",
         "    korvel update              # Update to latest version\n"
         "    sudo korvel update         # Update with elevated permissions\n"},
        {"NOTE",
         "    Current binary will be replaced in-place.\n"
         "    Your credentials and config are preserved.\n"},
    };
}

}  // namespace korvel::cli

// The name a VPS command acts on, the power action, and the report of the answer.
#include "cli/vps_action.hpp"

#include <cctype>

#include <fmt/format.h>

#include "cli/vps_lookup.hpp"
#include "common/json_fields.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

// "start" -> "Start". The progress line appends "ing" to this as it is,
// which is why stop reads "Stoping": users script against that text.
std::string capitalized(std::string word) {
    if (!word.empty()) word.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(word.front())));
    return word;
}

// The VPS and the wait the options read name, or why they name none.
Parsed<PowerOptions> powerOptionsOf(const OptionScan& scan, PowerOptions options) {
    // Help wins over a missing name and a bad timeout alike.
    if (scan.helpAsked) return helpWanted();
    if (scan.words.empty()) return std::unexpected(UsageError{"", Error("missing service name"), true});
    if (scan.firstBad) return std::unexpected(*scan.firstBad);
    options.name = scan.words.front();
    return options;
}

}  // namespace

Parsed<TargetOptions> parseTarget(const Args& args) {
    // Asking for help is no error; typing no name at all is.
    if (args.empty()) return std::unexpected(UsageError{"", Error("missing service name"), true});
    return withStrayOptions<TargetOptions>(TargetOptions{args.front()}, args);
}

Parsed<PowerOptions> parsePowerAction(const Args& args, const OptionList<PowerOptions>& list) {
    PowerOptions options;
    const OptionScan scan = readOptions(args, list, options);
    Parsed<PowerOptions> parsed = powerOptionsOf(scan, std::move(options));
    parsed.unknownOptions = scan.unknownOptions;
    return parsed;
}

bool reportAnswer(Console& console, const api::AnswerWithBody<api::MessageResponse>& answered,
                  const std::function<void()>& printSucceeded) {
    const api::MessageResponse& answer = answered.answer;
    if (console.options.jsonOutput) {
        console.writeOut(answered.body + "\n");
    } else if (answer.success) {
        printSucceeded();
    } else {
        console.printError("Failed: {}", answer.message);
    }
    return answer.success;
}

Status powerAction(Console& console, const PowerOptions& options, ClientNeeds needs, const std::string& action,
                   std::string targetState) {
    api::Client client = TRY(clientFor(console, needs));
    const ResolvedVPS vps = TRY(resolveVPSName(client, options.name));

    console.printInfo("{}ing {}...", capitalized(action), vps.displayName);
    auto answered = api::sendVPSAction(client, vps.id, action);
    if (!answered) return failedCall(answered.error(), fmt::format("failed to {} VPS", action));
    const bool accepted =
        reportAnswer(console, *answered, [&] { console.printSuccess("VPS {} command sent successfully", action); });
    if (options.wait.enabled) {
        // A refusal such as "already running" may still leave the VPS where
        // it was asked to go; one look says whether it is.
        return waitForState(console, client, {vps.id, vps.displayName, std::move(targetState), accepted},
                            {options.wait.timeout});
    }
    // Starting a running VPS is refused, yet the VPS is where the script
    // wanted it: that stays a success, going by the list just fetched.
    if (accepted || upperASCII(vps.status) == targetState) {
        if (console.writesDocument()) console.writeDocument(toJSON(answered->answer));
        return {};
    }
    return std::unexpected(
        failShown(fmt::format("the service refused to {} the VPS", action)).error().withKind(ErrorKind::Refused));
}

}  // namespace korvel::cli

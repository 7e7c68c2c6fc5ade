// start, stop and delete: the commands that act on one VPS by its name.
#include <cctype>
#include <string>

#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "api/records.hpp"
#include "cli/start_stop_delete.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

// "start" -> "Start". The progress line appends "ing" to this as it is,
// which is why stop reads "Stoping": users script against that text.
std::string capitalized(std::string word) {
    if (!word.empty()) word.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(word.front())));
    return word;
}

// The service refusing (200 with "success": false) is told in a red line, or
// with --json in the answer printed as it came. Gives whether the service
// accepted; the caller decides what a refusal means for the exit status.
template <typename OnSuccess>
Result<bool> reportAnswer(Console& console, const std::string& body, OnSuccess&& printSucceeded) {
    auto answer = api::decode<api::MessageResponse>(body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    if (console.options.jsonOutput) {
        console.writeOut(body + "\n");
    } else if (answer->success) {
        printSucceeded();
    } else {
        console.printError("Failed: {}", answer->message);
    }
    return answer->success;
}

// Start and stop. Built without --verbose on purpose: these commands show
// no request trace, the polls of --wait included.
Status vmAction(Console& console, const PowerOptions& options, const std::string& action, std::string targetState) {
    api::Client client = TRY(api::newAuthenticatedClient());
    const ResolvedVPS vps = TRY(resolveVPSName(client, options.name));

    console.printInfo("{}ing {}...", capitalized(action), vps.displayName);
    const nlohmann::json request = {{"action", action}, {"id", vps.id}};
    auto body = client.post("/vps/action", request);
    if (!body) return failWrap(fmt::format("failed to {} VPS", action), body.error());
    const bool accepted =
        TRY(reportAnswer(console, *body, [&] { console.printSuccess("VPS {} command sent successfully", action); }));
    if (options.wait.enabled) {
        // A refusal such as "already running" may still leave the VPS where
        // it was asked to go; one look says whether it is.
        return waitForState(console, client, {vps.id, vps.displayName, std::move(targetState), accepted},
                            {options.wait.timeout});
    }
    // Starting a running VPS is refused, yet the VPS is where the script
    // wanted it: that stays a success, going by the list just fetched.
    if (accepted || upperASCII(vps.status) == targetState) return {};
    return failShown(fmt::format("the service refused to {} the VPS", action));
}

Status vmDelete(Console& console, const std::string& name) {
    api::Client client = TRY(api::newAuthenticatedClient());
    const ResolvedVPS vps = TRY(resolveVPSName(client, name));

    console.printInfo("Deleting {}...", vps.displayName);
    // The identifier comes from the service, but it still goes in escaped:
    // an "&" or "#" in it must not add a parameter or cut the query short.
    auto body = client.del("/vps/delete?id=" + api::queryEscape(vps.id));
    if (!body) return failWrap("failed to delete VPS", body.error());
    const bool accepted =
        TRY(reportAnswer(console, *body, [&] { console.printSuccess("VPS '{}' deleted successfully", vps.displayName); }));
    if (!accepted) return failShown("the service refused to delete the VPS");
    return {};
}

}  // namespace

Parsed<TargetOptions> parseTarget(const Args& args) {
    // Asking for help is no error; typing no name at all is.
    if (args.empty()) return std::unexpected(UsageError{"", Error("missing service name"), true});
    return TargetOptions{args.front()};
}

Parsed<TargetOptions> parseDelete(const Args& args) {
    if (anyHelpFlag(args)) return helpWanted();
    return parseTarget(args);
}

Parsed<PowerOptions> parsePowerAction(const Args& args) {
    PowerOptions options;
    std::optional<UsageError> bad;
    Args rest;
    for (std::size_t i = 0; i < args.size();) {
        const std::size_t used = readWaitOption(args, i, options.wait, bad);
        // Help wins over a missing name and a bad timeout alike.
        if (used == 0 && isHelpFlag(args[i])) return helpWanted();
        if (used == 0) rest.push_back(args[i++]);
        i += used;
    }
    if (rest.empty()) return std::unexpected(UsageError{"", Error("missing service name"), true});
    if (bad) return std::unexpected(*bad);
    options.name = rest.front();
    return options;
}

Status runStart(const PowerOptions& options, Console& console) {
    return vmAction(console, options, "start", "RUNNING");
}

Status runStop(const PowerOptions& options, Console& console) {
    return vmAction(console, options, "stop", "STOPPED");
}

// The question comes before the lookup, so it is asked even for a name
// that does not exist; nothing is sent until the user agrees.
Status runDelete(const TargetOptions& options, Console& console) {
    if (!console.options.assumeYes) {
        console.printWarn("This will permanently delete '{}' and all its data!", options.name);
        if (!console.confirmPrompt("Are you sure you want to delete this VPS?")) {
            console.printInfo("Cancelled");
            return {};
        }
    }
    return vmDelete(console, options.name);
}

std::vector<HelpSection> startHelp() {
    return {
        {"USAGE",
         "    korvel start <vm-name>\n"},
        {"DESCRIPTION",
         "    Starts a stopped VM instance. The VM will boot and become available\n"
         "    for shell/console access.\n"},
        {"OPTIONS", waitHelpLines("RUNNING")},
        {"EXAMPLES",
         "    korvel start MyVM              # Start VM named MyVM\n"
         "    korvel start WebServer         # Start VM named WebServer\n"},
        {"NOTE",
         "    - VM names are case-sensitive\n"
         "    - Use 'korvel service list' to see available VMs\n"
         "    - After starting, use 'korvel shell <name>' to connect\n"},
    };
}

std::vector<HelpSection> stopHelp() {
    return {
        {"USAGE",
         "    korvel stop <vm-name>\n"},
        {"DESCRIPTION",
         "    Stops a running VM instance. The VM will shut down gracefully.\n"
         "    All data is preserved and you can restart it later.\n"},
        {"OPTIONS", waitHelpLines("STOPPED")},
        {"EXAMPLES",
         "    korvel stop MyVM               # Stop VM named MyVM\n"
         "    korvel stop WebServer          # Stop VM named WebServer\n"},
        {"NOTE",
         "    - VM names are case-sensitive\n"
         "    - Use 'korvel service list' to see running VMs\n"
         "    - Stopped VMs still incur charges (use 'korvel delete' to remove)\n"},
    };
}

std::vector<HelpSection> deleteHelp() {
    return {
        {"USAGE",
         "    korvel delete <vm-name>\n"
         "    korvel delete <vm-name> --yes\n"},
        {"DESCRIPTION",
         "    Permanently deletes a VM and all its data. This action cannot be undone.\n"
         "    Requires confirmation unless --yes flag is provided.\n"},
        {"OPTIONS",
         "    --yes, -y    Skip confirmation prompt\n"},
        {"EXAMPLES",
         "    korvel delete MyVM             # Will prompt for confirmation\n"
         "    korvel delete MyVM --yes       # Skip confirmation\n"
         "    korvel delete WebServer -y     # Short form, skip confirmation\n"},
        {"WARNING",
         "    This will permanently delete:\n"
         "    - All data stored on the VM\n"
         "    - All custom domain configurations\n"
         "    - Any associated backups\n"},
    };
}

}  // namespace korvel::cli

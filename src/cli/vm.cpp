#include <cctype>
#include <string>

#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "api/records.hpp"
#include "cli/commands.hpp"
#include "cli/output.hpp"
#include "cli/vps_lookup.hpp"

namespace korvel::cli {
namespace {

// Only the first argument can ask for help, so "korvel start MyVM -h"
// still starts MyVM.
bool wantsHelp(const Args& args) {
    return args.empty() || args.front() == "--help" || args.front() == "-h";
}

// Asking for help is no error; typing no name at all is.
Status showHelpInstead(const Args& args, void (*printCommandHelp)()) {
    printCommandHelp();
    if (args.empty()) return fail("missing service name");
    return {};
}

// "start" -> "Start". The progress line appends "ing" to this as it is,
// which is why stop reads "Stoping": users script against that text.
std::string capitalized(std::string word) {
    if (!word.empty()) word.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(word.front())));
    return word;
}

// The service refusing (200 with "success": false) is the command's result,
// not its failure: the red line is shown and the exit status stays 0.
template <typename OnSuccess>
Status reportAnswer(const std::string& body, OnSuccess&& printSucceeded) {
    auto answer = api::decode<api::MessageResponse>(body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    if (jsonOutput) {
        writeOut(body + "\n");
        return {};
    }
    if (answer->success) {
        printSucceeded();
    } else {
        printError("Failed: {}", answer->message);
    }
    return {};
}

// Start and stop. Built without --verbose on purpose: these commands show
// no request trace.
Status vmAction(const std::string& name, const std::string& action) {
    auto client = api::newAuthenticatedClient();
    if (!client) return std::unexpected(client.error());
    auto vps = resolveVPSName(*client, name);
    if (!vps) return std::unexpected(vps.error());

    printInfo("{}ing {}...", capitalized(action), vps->displayName);
    const nlohmann::json request = {{"action", action}, {"id", vps->id}};
    auto body = client->post("/vps/action", request);
    if (!body) return failWrap(fmt::format("failed to {} VPS", action), body.error());
    return reportAnswer(*body, [&] { printSuccess("VPS {} command sent successfully", action); });
}

Status vmDelete(const std::string& name) {
    auto client = api::newAuthenticatedClient();
    if (!client) return std::unexpected(client.error());
    auto vps = resolveVPSName(*client, name);
    if (!vps) return std::unexpected(vps.error());

    printInfo("Deleting {}...", vps->displayName);
    // The identifier comes from the service, but it still goes in escaped:
    // an "&" or "#" in it must not add a parameter or cut the query short.
    auto body = client->del("/vps/delete?id=" + api::queryEscape(vps->id));
    if (!body) return failWrap("failed to delete VPS", body.error());
    return reportAnswer(*body, [&] { printSuccess("VPS '{}' deleted successfully", vps->displayName); });
}

}  // namespace

Status cmdStart(const Args& args) {
    if (wantsHelp(args)) return showHelpInstead(args, printStartHelp);
    return vmAction(args.front(), "start");
}

Status cmdStop(const Args& args) {
    if (wantsHelp(args)) return showHelpInstead(args, printStopHelp);
    return vmAction(args.front(), "stop");
}

// The question comes before the lookup, so it is asked even for a name
// that does not exist; nothing is sent until the user agrees.
Status cmdDelete(const Args& args) {
    if (wantsHelp(args)) return showHelpInstead(args, printDeleteHelp);
    const std::string& name = args.front();
    if (!assumeYes) {
        printWarn("This will permanently delete '{}' and all its data!", name);
        if (!confirmPrompt("Are you sure you want to delete this VPS?")) {
            printInfo("Cancelled");
            return {};
        }
    }
    return vmDelete(name);
}

void printStartHelp() {
    outf(R"({}korvel start{} - Start a VM

{}USAGE:{}
    korvel start <vm-name>

{}DESCRIPTION:{}
    Starts a stopped VM instance. The VM will boot and become available
    for shell/console access.

{}EXAMPLES:{}
    korvel start MyVM              # Start VM named MyVM
    korvel start WebServer         # Start VM named WebServer

{}NOTE:{}
    - VM names are case-sensitive
    - Use 'korvel service list' to see available VMs
    - After starting, use 'korvel shell <name>' to connect
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

void printStopHelp() {
    outf(R"({}korvel stop{} - Stop a VM

{}USAGE:{}
    korvel stop <vm-name>

{}DESCRIPTION:{}
    Stops a running VM instance. The VM will shut down gracefully.
    All data is preserved and you can restart it later.

{}EXAMPLES:{}
    korvel stop MyVM               # Stop VM named MyVM
    korvel stop WebServer          # Stop VM named WebServer

{}NOTE:{}
    - VM names are case-sensitive
    - Use 'korvel service list' to see running VMs
    - Stopped VMs still incur charges (use 'korvel delete' to remove)
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

void printDeleteHelp() {
    outf(R"({}korvel delete{} - Delete a VM

{}USAGE:{}
    korvel delete <vm-name>
    korvel delete <vm-name> --yes

{}DESCRIPTION:{}
    Permanently deletes a VM and all its data. This action cannot be undone.
    Requires confirmation unless --yes flag is provided.

{}OPTIONS:{}
    --yes, -y    Skip confirmation prompt

{}EXAMPLES:{}
    korvel delete MyVM             # Will prompt for confirmation
    korvel delete MyVM --yes       # Skip confirmation
    korvel delete WebServer -y     # Short form, skip confirmation

{}WARNING:{}
    This will permanently delete:
    - All data stored on the VM
    - All custom domain configurations
    - Any associated backups
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset, color::yellow, color::reset);
}

}  // namespace korvel::cli

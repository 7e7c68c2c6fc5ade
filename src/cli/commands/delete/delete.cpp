// `korvel delete`: the question, the deletion, and its help page.
#include "cli/commands/delete/delete.hpp"

#include "cli/global_options.hpp"
#include "cli/vps_lookup.hpp"

namespace korvel::cli {
namespace {

Status vmDelete(Console& console, const std::string& name) {
    api::Client client = TRY(clientFor(console, kDeleteNeeds));
    const ResolvedVPS vps = TRY(resolveVPSName(client, name));

    console.printInfo("Deleting {}...", vps.displayName);
    auto answered = api::deleteVPS(client, vps.id);
    if (!answered) return failedCall(answered.error(), "failed to delete VPS");
    const bool accepted = reportAnswer(
        console, *answered, [&] { console.printSuccess("VPS '{}' deleted successfully", vps.displayName); });
    if (!accepted) return failShown("the service refused to delete the VPS");
    return {};
}

}  // namespace

Parsed<TargetOptions> parseDelete(const Args& args) {
    if (anyHelpFlag(args)) return helpWanted();
    return parseTarget(args);
}

// The question comes before the lookup, so it is asked even for a name
// that does not exist; nothing is sent until the user agrees.
Status runDelete(const TargetOptions& options, Console& console) {
    if (console.willAsk()) {
        console.printWarn("This will permanently delete '{}' and all its data!", options.name);
    }
    if (!TRY(console.confirm("Are you sure you want to delete this VPS?"))) return {};
    return vmDelete(console, options.name);
}

// The router reads --yes before delete sees its words; it is listed here
// only for the help page, completion and the manual.
std::vector<OptionInfo> deleteOptionInfo() {
    return {yesOption("Skip confirmation prompt")};
}

std::vector<HelpSection> deleteHelp() {
    return {
        {"USAGE",
         "    korvel delete <vm-name>\n"
         "    korvel delete <vm-name> --yes\n"},
        {"DESCRIPTION",
         "    Permanently deletes a VM and all its data. This action cannot be undone.\n"
         "    Requires confirmation unless --yes flag is provided.\n"},
        {"OPTIONS", optionLines(deleteOptionInfo(), 13)},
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

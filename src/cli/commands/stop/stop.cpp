// `korvel stop`: its options, its run and its help page.
#include "cli/commands/stop/stop.hpp"

namespace korvel::cli {
namespace {

// The list is built once, on the first call, and holds only the --wait options, which poll for
// "STOPPED". parseStop and the help page both read this one list, so the options shown in help are
// exactly those the parser accepts.
const OptionList<PowerOptions>& stopOptions() {
    static const OptionList<PowerOptions> list = waitOptions(&PowerOptions::wait, "STOPPED");
    return list;
}

}  // namespace

// Reads the arguments the same way parseStart does. Only the option list differs, and the
// "STOPPED" target is set inside that list.
Parsed<PowerOptions> parseStop(const Args& args) {
    return parsePowerAction(args, stopOptions());
}

// The action word "stop" and the target state "STOPPED" match the state that stopOptions' --wait
// polls for. kStopNeeds turns off the request trace, the --wait polls included.
Status runStop(const PowerOptions& options, Console& console) {
    return powerAction(console, options, kStopNeeds, "stop", "STOPPED");
}

std::vector<OptionInfo> stopOptionInfo() {
    return infoOf(stopOptions());
}

// The OPTIONS section is rendered from stopOptionInfo at width 25, the same width startHelp uses.
std::vector<HelpSection> stopHelp() {
    return {
        {"USAGE",
         "    korvel stop <vm-name>\n"},
        {"DESCRIPTION",
         "    Stops a running VM instance. The VM will shut down gracefully.\n"
         "    All data is preserved and you can restart it later.\n"},
        {"OPTIONS", optionLines(stopOptionInfo(), 25)},
        {"EXAMPLES",
         "    korvel stop MyVM               # Stop VM named MyVM\n"
         "    korvel stop WebServer          # Stop VM named WebServer\n"},
        {"NOTE",
         "    - VM names are case-sensitive\n"
         "    - Use 'korvel service list' to see running VMs\n"
         "    - Stopped VMs still incur charges (use 'korvel delete' to remove)\n"},
    };
}

}  // namespace korvel::cli

// `korvel start`: its options, its run and its help page.
#include "cli/commands/start/start.hpp"

namespace korvel::cli {
namespace {

// The list is built once, on the first call, and holds only the --wait options, which poll for
// "RUNNING". parseStart and the help page both read this one list, so the options shown in help
// are exactly those the parser accepts.
const OptionList<PowerOptions>& startOptions() {
    static const OptionList<PowerOptions> list = waitOptions(&PowerOptions::wait, "RUNNING");
    return list;
}

}  // namespace

// parsePowerAction does the shared reading for start and stop. Only the option list passed in here
// differs between the two.
Parsed<PowerOptions> parseStart(const Args& args) {
    return parsePowerAction(args, startOptions());
}

// The action word "start" and the target state "RUNNING" match the state that startOptions' --wait
// polls for. kStartNeeds turns off the request trace, the --wait polls included.
Status runStart(const PowerOptions& options, Console& console) {
    return powerAction(console, options, kStartNeeds, "start", "RUNNING");
}

std::vector<OptionInfo> startOptionInfo() {
    return infoOf(startOptions());
}

// The OPTIONS section is rendered from startOptionInfo at width 25, so it follows any change to
// startOptions.
std::vector<HelpSection> startHelp() {
    return {
        {"USAGE",
         "    korvel start <vm-name>\n"},
        {"DESCRIPTION",
         "    Starts a stopped VM instance. The VM will boot and become available\n"
         "    for shell/console access.\n"},
        {"OPTIONS", optionLines(startOptionInfo(), 25)},
        {"EXAMPLES",
         "    korvel start MyVM              # Start VM named MyVM\n"
         "    korvel start WebServer         # Start VM named WebServer\n"},
        {"NOTE",
         "    - VM names are case-sensitive\n"
         "    - Use 'korvel service list' to see available VMs\n"
         "    - After starting, use 'korvel shell <name>' to connect\n"},
    };
}

}  // namespace korvel::cli

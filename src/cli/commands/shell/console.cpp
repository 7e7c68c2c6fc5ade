// console: the VPS's virtual console, and its help page.
#include "cli/commands/shell/shell.hpp"

#include "cli/commands/shell/terminal_session.hpp"

namespace korvel::cli {

// Hands the typed name to connectTerminal with the mode "console". That mode word only changes the
// session URL and the "Connecting" line, so this run and runShell differ in nothing else, and the
// Status is whatever the session returns.
Status runConsole(const TargetOptions& options, Console& console) {
    return connectTerminal(console, options.name, "console");
}

// The DISCONNECT text repeats the "~." sequence that connectTerminal prints once it connects. The
// page has no OPTIONS section, since runConsole reads only options.name.
std::vector<HelpSection> consoleHelp() {
    return {
        {"USAGE",
         "    korvel console <vm-name>\n"},
        {"DESCRIPTION",
         "    Opens a console session to the specified VM.\n"
         "    Similar to shell but connects to the VM's virtual console directly.\n"
         "    Useful when shell access is not available.\n"},
        {"EXAMPLES",
         "    korvel console MyVM            # Connect to VM named MyVM\n"
         "    korvel console WebServer       # Connect to VM named WebServer\n"},
        {"DISCONNECT",
         "    Press Enter, then type ~. (tilde followed by period) to disconnect.\n"},
        {"NOTE",
         "    - The VM must be in RUNNING state to connect\n"
         "    - Use 'korvel start <name>' if the VM is stopped\n"
         "    - VM names are case-sensitive\n"},
    };
}

}  // namespace korvel::cli

// shell: a shell in the VPS's persistent tmux session, and its help page.
#include "cli/commands/shell/shell.hpp"

#include "cli/commands/shell/terminal_session.hpp"

namespace korvel::cli {

// Passes the name to connectTerminal with the mode "shell". Inside connectTerminal, the mode word
// only changes the URL sent and the "Connecting" line. The persistence the help page describes
// therefore rests with the server's shell mode, not with anything the client does.
Status runShell(const TargetOptions& options, Console& console) {
    return connectTerminal(console, options.name, "shell");
}

// Like consoleHelp, this page has no OPTIONS section, because runShell reads only options.name.
// Its extra sections, PERSISTENCE and RELATED, are plain text and are not built from any option
// list.
std::vector<HelpSection> shellHelp() {
    // The DISCONNECT section adds Ctrl+C to the "~." sequence that connectTerminal prints on
    // connecting. It also warns that typing 'exit' ends the tmux session itself.
    return {
        {"USAGE",
         "    korvel shell <vm-name>\n"},
        {"DESCRIPTION",
         "    Opens an interactive shell session to the specified VM using a\n"
         "    persistent tmux session. If you disconnect (network drop, Ctrl+C),\n"
         "    the session keeps running and you can reconnect later.\n"
         "\n"
         "    Session state (running processes, environment variables, current\n"
         "    directory) persists across disconnects.\n"},
        {"EXAMPLES",
         "    korvel shell MyVM              # Connect to VM named MyVM\n"
         "    korvel shell WebServer         # Connect to VM named WebServer\n"},
        {"PERSISTENCE",
         "    # Session persists across disconnects\n"
         "    korvel shell myvm\n"
         "    export FOO=bar\n"
         "    # Disconnect (Ctrl+C or network drop)\n"
         "\n"
         "    korvel shell myvm              # Reconnects to same session\n"
         "    echo $FOO                      # Outputs \"bar\" - state preserved!\n"},
        {"DISCONNECT",
         "    Press Enter, then type ~. (tilde followed by period) to disconnect.\n"
         "    Or press Ctrl+C.\n"
         "    Note: 'exit' will end the tmux session (not just disconnect).\n"},
        {"RELATED",
         "    korvel exec <name> \"cmd\"       # Execute command without interactive shell\n"},
        {"NOTE",
         "    - The VM must be in RUNNING state to connect\n"
         "    - Use 'korvel start <name>' if the VM is stopped\n"
         "    - VM names are case-sensitive\n"
         "    - tmux is auto-installed if missing on first connect\n"},
    };
}

}  // namespace korvel::cli

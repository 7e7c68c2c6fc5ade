#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

void printShellHelp() {
    outf(R"({}korvel shell{} - Open persistent shell to VM

{}USAGE:{}
    korvel shell <vm-name>

{}DESCRIPTION:{}
    Opens an interactive shell session to the specified VM using a
    persistent tmux session. If you disconnect (network drop, Ctrl+C),
    the session keeps running and you can reconnect later.

    Session state (running processes, environment variables, current
    directory) persists across disconnects.

{}EXAMPLES:{}
    korvel shell MyVM              # Connect to VM named MyVM
    korvel shell WebServer         # Connect to VM named WebServer

{}PERSISTENCE:{}
    # Session persists across disconnects
    korvel shell myvm
    export FOO=bar
    # Disconnect (Ctrl+C or network drop)

    korvel shell myvm              # Reconnects to same session
    echo $FOO                      # Outputs "bar" - state preserved!

{}DISCONNECT:{}
    Press Enter, then type ~. (tilde followed by period) to disconnect.
    Or press Ctrl+C.
    Note: 'exit' will end the tmux session (not just disconnect).

{}RELATED:{}
    korvel exec <name> "cmd"       # Execute command without interactive shell

{}NOTE:{}
    - The VM must be in RUNNING state to connect
    - Use 'korvel start <name>' if the VM is stopped
    - VM names are case-sensitive
    - tmux is auto-installed if missing on first connect
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow, color::reset,
         color::yellow, color::reset);
}

void printConsoleHelp() {
    outf(R"({}korvel console{} - Open console to VM

{}USAGE:{}
    korvel console <vm-name>

{}DESCRIPTION:{}
    Opens a console session to the specified VM.
    Similar to shell but connects to the VM's virtual console directly.
    Useful when shell access is not available.

{}EXAMPLES:{}
    korvel console MyVM            # Connect to VM named MyVM
    korvel console WebServer       # Connect to VM named WebServer

{}DISCONNECT:{}
    Press Enter, then type ~. (tilde followed by period) to disconnect.

{}NOTE:{}
    - The VM must be in RUNNING state to connect
    - Use 'korvel start <name>' if the VM is stopped
    - VM names are case-sensitive
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset, color::yellow, color::reset);
}

}  // namespace korvel::cli

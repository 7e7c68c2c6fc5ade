#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

void printExecHelp() {
    outf(R"({}korvel exec{} - Execute command in VPS session

{}USAGE:{}
    korvel exec <vm-name> "command"

{}DESCRIPTION:{}
    Executes a command in the VPS's persistent tmux session and returns
    its output. Session state (environment variables, current directory)
    persists between exec calls and shell connections.

{}ARGUMENTS:{}
    <vm-name>     Name of the VPS to execute the command on
    "command"     Command to execute (quoted if contains spaces)

{}OPTIONS:{}
    --json        Output in JSON format for automation

{}EXAMPLES:{}
    # Simple command
    korvel exec MyVM "whoami"

    # Set an environment variable (persists in the session)
    korvel exec MyVM "export PATH=\$PATH:/opt/bin"

    # Change directory and run a command
    korvel exec MyVM "cd /app && npm install"

    # JSON output for scripting
    korvel exec MyVM "ls -la" --json

    # Several commands in one call
    korvel exec MyVM "cd /var/log && tail -n 5 syslog"

{}SESSION PERSISTENCE:{}
    Commands execute in a persistent tmux session named 'korvel_shell'.
    This means:
    - Environment variables set with 'export' persist
    - Directory changes with 'cd' persist
    - Session survives disconnects from 'korvel shell'

    To reset the session, use: korvel exec MyVM "tmux kill-session -t korvel_shell"

{}NOTE:{}
    - The VPS must be in RUNNING state
    - Commands have a 30-second timeout
    - Use 'korvel shell' for interactive sessions
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow, color::reset,
         color::yellow, color::reset);
}

}  // namespace korvel::cli

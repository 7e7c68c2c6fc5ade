/*
 * Builds the help page for running a command on a VPS, as seven sections in the order they are
 * printed. renderHelp puts each after an empty line, with its heading in yellow and a colon. No
 * body holds a backtick, so none of this text is coloured cyan.
 */
#include "cli/exec.hpp"

namespace korvel::cli {

// The result is built anew on each call. Every body line is indented by four blanks and ends in a
// newline, as HelpSection requires. In the export example, the C++ escape makes the page show
// \$PATH. Inside the user's double quotes, that backslash keeps the local shell from expanding
// $PATH, so the dollar sign reaches the remote command.
std::vector<HelpSection> execHelp() {
    return {
        {"USAGE",
         "    korvel exec <vm-name> \"command\"\n"},
        {"DESCRIPTION",
         "    Executes a command in the VPS's persistent tmux session and returns\n"
         "    its output. Session state (environment variables, current directory)\n"
         "    persists between exec calls and shell connections.\n"},
        {"ARGUMENTS",
         "    <vm-name>     Name of the VPS to execute the command on\n"
         "    \"command\"     Command to execute (quoted if contains spaces)\n"},
        {"OPTIONS",
         "    --json        Output in JSON format for automation\n"},
        {"EXAMPLES",
         "    # Simple command\n"
         "    korvel exec MyVM \"whoami\"\n"
         "\n"
         "    # Set an environment variable (persists in the session)\n"
         "    korvel exec MyVM \"export PATH=\\$PATH:/opt/bin\"\n"
         "\n"
         "    # Change directory and run a command\n"
         "    korvel exec MyVM \"cd /app && npm install\"\n"
         "\n"
         "    # JSON output for scripting\n"
         "    korvel exec MyVM \"ls -la\" --json\n"
         "\n"
         "    # Several commands in one call\n"
         "    korvel exec MyVM \"cd /var/log && tail -n 5 syslog\"\n"},
        {"SESSION PERSISTENCE",
         "    Commands execute in a persistent tmux session named 'korvel_shell'.\n"
         "    This means:\n"
         "    - Environment variables set with 'export' persist\n"
         "    - Directory changes with 'cd' persist\n"
         "    - Session survives disconnects from 'korvel shell'\n"
         "\n"
         "    To reset the session, use: korvel exec MyVM \"tmux kill-session -t korvel_shell\"\n"},
        {"NOTE",
         "    - The VPS must be in RUNNING state\n"
         "    - Commands have a 30-second timeout\n"
         "    - Use 'korvel shell' for interactive sessions\n"},
    };
}

}  // namespace korvel::cli

// exec: its parse, its run and its help page.
#include "cli/commands/exec/exec.hpp"

#include <nlohmann/json.hpp>

#include "api/exec.hpp"
#include "cli/global_options.hpp"
#include "cli/vps_lookup.hpp"
#include "common/json_text.hpp"

namespace korvel::cli {

// exec reads no option of its own: --json is the router's, shown here for
// what it does to exec's output, and the mark is read by its place alone.
std::vector<OptionInfo> execOptionInfo() {
    return {
        jsonOption("Output in JSON format for automation"),
        {kRemoteCommandMark, "", "", "Right after <vm-name>: the rest goes to the VPS as typed"},
    };
}

Parsed<ExecOptions> parseExec(const Args& args) {
    // The mark right after the name only says where the command begins; the
    // global option scan has left everything after it alone.
    const std::size_t commandFrom = args.size() >= 2 && args[1] == kRemoteCommandMark ? 2 : 1;
    if (args.size() <= commandFrom) return std::unexpected(UsageError{"", Error("missing arguments"), true});
    if (isHelpFlag(args.front())) return helpWanted();
    // The user's shell quoting is gone by now and is not rebuilt: several
    // words simply become one command line again.
    std::string command = args[commandFrom];
    for (std::size_t i = commandFrom + 1; i < args.size(); ++i) command += " " + args[i];
    return ExecOptions{args.front(), std::move(command)};
}

Status runExec(const ExecOptions& options, Console& console) {
    api::Client client = TRY(clientFor(console, kExecNeeds));
    const api::VPS vps = TRY(findRunningVPS(client, console, options.name));

    console.printDebug("Executing command on VPS {}: {}", vps.id, options.command);
    const api::ExecResponse answer = TRY(api::execInSession(client, vps.id, options.command));
    if (!answer.success) {
        console.printError("Command failed: {}", answer.message);
        return fail("command failed");
    }

    const api::ExecData& result = answer.data;
    if (console.options.jsonOutput) {
        const nlohmann::ordered_json printed = {{"exit_code", result.exitCode}, {"output", result.output}};
        console.writeOut(encodeJSON(printed, true) + "\n");
    } else if (console.writesDocument()) {
        // The document stands for the remote command's result, whatever its
        // exit code; the status still says it failed.
        console.writeDocument({{"exit_code", result.exitCode}, {"output", result.output}});
    } else if (!result.output.empty()) {
        // Whatever the command wrote, byte for byte; the prompt that follows
        // still starts on a line of its own.
        console.writeOut(result.output);
        if (!result.output.ends_with('\n')) console.writeOut("\n");
    }
    if (result.exitCode != 0) return fail("command exited with code " + std::to_string(result.exitCode));
    return {};
}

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
        {"OPTIONS", optionLines(execOptionInfo(), 14)},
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

// shell and console: an interactive terminal on a running VPS.
#include "cli/shell.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "api/client.hpp"
#include "cli/vps_lookup.hpp"
#include "config/config.hpp"
#include "terminal/terminal.hpp"

namespace korvel::cli {
namespace {

void replaceFirst(std::string& text, std::string_view what, std::string_view with) {
    if (const auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
}

// The API's address with its scheme turned into the WebSocket one. Only the
// first "https://", then the first "http://", is replaced, wherever it
// stands; the path is appended as it is. The VPS's id is the service's and
// may hold anything, so it is escaped as one query value.
std::string terminalURL(std::string base, std::string_view vpsID, std::string_view token, std::string_view mode) {
    replaceFirst(base, "https://", "wss://");
    replaceFirst(base, "http://", "ws://");
    return fmt::format("{}/vps/terminal?uuid={}&token={}&mode={}&force=true", base, api::queryEscape(vpsID), token,
                       mode);
}

Status connectTerminal(Console& console, const std::string& name, std::string_view mode) {
    api::Client client = TRY(api::newAuthenticatedClient());
    client.verbose = console.options.verboseOutput;
    client.traceSink = console.traceSink();
    const api::VPS vps = TRY(findRunningVPS(client, console, name));

    const std::string base = config::getAPIURL();
    // The token travels in the query, escaped so that "+", "/" or "=" in it
    // stay part of it; the debug line never shows it. It is the client's,
    // so KORVEL_TOKEN serves here as everywhere.
    const std::string url = terminalURL(base, vps.id, api::queryEscape(client.token), mode);
    console.printDebug("WebSocket URL: {}", terminalURL(base, vps.id, "[TOKEN]", mode));
    console.printInfo("Connecting to {} ({} mode)...", displayNameOf(vps), mode);

    terminal::TerminalSettings settings;
    settings.url = url;
    settings.userAgent = std::string(api::kUserAgent);
    if (console.options.verboseOutput) {
        // The session writes to the console itself, so each line goes out
        // at once to keep its place among the session's output.
        settings.debug = [&console](std::string_view line) {
            console.printDebug("{}", line);
            console.flushOut();
        };
    }
    auto session = terminal::newTerminal(std::move(settings));
    if (!session) return failWrap("failed to connect", session.error());
    terminal::Terminal& terminal = **session;

    console.printSuccess("Connected! Type ~. (tilde dot) after Enter to disconnect.\n");
    console.flushOut();
    // Every way the session ends has printed its own last line by the time
    // run returns; all that is left is to end with status 0.
    auto ended = terminal.run();
    terminal.close();
    if (!ended) return failWrap("terminal error", ended.error());
    return {};
}

}  // namespace

Status runShell(const TargetOptions& options, Console& console) {
    return connectTerminal(console, options.name, "shell");
}

Status runConsole(const TargetOptions& options, Console& console) {
    return connectTerminal(console, options.name, "console");
}

std::vector<HelpSection> shellHelp() {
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

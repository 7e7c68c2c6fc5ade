// The terminal session shell and console open: the address, the login and
// the run of the session.
#include "cli/commands/shell/terminal_session.hpp"

#include <string>
#include <string_view>

#include "api/client.hpp"
#include "api/exec.hpp"
#include "cli/client_needs.hpp"
#include "cli/commands/shell/shell.hpp"
#include "cli/vps_lookup.hpp"
#include "config/config.hpp"
#include "terminal/terminal.hpp"

namespace korvel::cli {

Status connectTerminal(Console& console, const std::string& name, std::string_view mode) {
    api::Client client = TRY(clientFor(console, kTerminalNeeds));
    const api::VPS vps = TRY(findRunningVPS(client, console, name));

    const std::string& base = client.baseURL;
    // The token travels in the query, escaped so that "+", "/" or "=" in it
    // stay part of it; the debug line never shows it. It is the client's,
    // so KORVEL_TOKEN serves here as everywhere.
    const std::string url = api::terminalURL(base, vps.id, api::queryEscape(client.token), mode);
    console.printDebug("WebSocket URL: {}", api::terminalURL(base, vps.id, "[TOKEN]", mode));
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

}  // namespace korvel::cli

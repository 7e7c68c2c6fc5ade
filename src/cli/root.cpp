/*
 * Turns a command line into one action: parseGlobalFlags first strips the four global flags from
 * anywhere in the line and sets the shared jsonOutput, quietOutput, assumeYes and verboseOutput
 * flags. Execute then reads the first remaining word: nothing prints the main help, version and
 * help words are answered here, and any other word is looked up in the routes table. The matching
 * function receives only the words after the command word. A second table, searched by cmdHelpFor,
 * maps topic words to help printers, and printHelp writes the whole main page in one piece.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace korvel::cli {
namespace {

using CommandFn = Status (*)(const Args&);
using HelpFn = void (*)();

// Pairs a command word with the function that receives the words after it; several words may share
// one function, as price and pricing do.
struct Route {
    std::string_view word;
    CommandFn run;
};

// Command words that are routed. Matching is exact and case-sensitive.
constexpr std::array routes{
    Route{"auth", cmdAuth},
    Route{"price", cmdPrice},
    Route{"pricing", cmdPrice},
    Route{"service", cmdService},
    Route{"services", cmdService},
    Route{"start", cmdStart},
    Route{"stop", cmdStop},
    Route{"delete", cmdDelete},
};

// Pairs a help topic word with the printer for its page; plural and singular spellings share one
// printer.
struct HelpTopic {
    std::string_view topic;
    HelpFn print;
};

// Searched only by cmdHelpFor, and kept apart from routes, so a word added to one table has to be
// added to the other by hand for both the command and its help to work.
constexpr std::array helpTopics{
    HelpTopic{"auth", printAuthHelp},       HelpTopic{"credit", printCreditHelp},
    HelpTopic{"credits", printCreditHelp},  HelpTopic{"service", printServiceHelp},
    HelpTopic{"services", printServiceHelp}, HelpTopic{"shell", printShellHelp},
    HelpTopic{"console", printConsoleHelp}, HelpTopic{"exec", printExecHelp},
    HelpTopic{"start", printStartHelp},     HelpTopic{"stop", printStopHelp},
    HelpTopic{"delete", printDeleteHelp},   HelpTopic{"domain", printDomainHelp},
    HelpTopic{"domains", printDomainHelp},  HelpTopic{"price", printPriceHelp},
    HelpTopic{"pricing", printPriceHelp},   HelpTopic{"update", printUpdateHelp},
};

// Shown in the main help's domain examples.
constexpr const char* exampleDomain = "app.example.com";

// Unlike an unknown help topic, this also points the user at 'korvel help'. The failure carries
// the word so the caller can report it.
Status unknownCommand(const std::string& word) {
    printError("Unknown command: {}", word);
    writeOut("\nRun 'korvel help' for usage.\n");
    return fail("unknown command: " + word);
}

}  // namespace

// Flags are recognised in any position, even after the command word: ["service", "-q", "list"]
// sets quietOutput and gives back ["service", "list"]. A flag only ever sets its setting to true,
// so repeating it changes nothing. A command's own -v, -q or -y is taken here and never reaches
// that command.
Args parseGlobalFlags(const Args& args) {
    Args rest;
    // The result is at most as long as the input, so this reserve means push_back never
    // reallocates.
    rest.reserve(args.size());
    for (const auto& arg : args) {
        if (arg == "--json") {
            jsonOutput = true;
        } else if (arg == "--quiet" || arg == "-q") {
            quietOutput = true;
        } else if (arg == "--yes" || arg == "-y") {
            assumeYes = true;
        } else if (arg == "--verbose" || arg == "-v") {
            verboseOutput = true;
        } else {
            rest.push_back(arg);
        }
    }
    return rest;
}

Status Execute(const Args& args) {
    // Flags are stripped before anything else, so "korvel --json" with no other word still prints
    // the main help.
    const Args rest = parseGlobalFlags(args);
    if (rest.empty()) {
        printHelp();
        return {};
    }
    const std::string& word = rest.front();
    // The command word itself is left out; a route's function sees only its own arguments.
    const Args commandArgs(rest.begin() + 1, rest.end());

    // Checked before the routes table, so --version works as a command word although it looks like
    // an option.
    if (word == "version" || word == "--version") return cmdVersion();
    if (word == "help" || word == "-h" || word == "--help") {
        if (commandArgs.empty()) {
            printHelp();
            return {};
        }
        // Only the first word after help is read: "help service create" shows the service page and
        // ignores "create".
        return cmdHelpFor(commandArgs.front());
    }
    // Linear search, exact and case-sensitive; the first entry whose word matches wins.
    const auto route = std::find_if(routes.begin(), routes.end(),
                                    [&](const Route& r) { return r.word == word; });
    if (route == routes.end()) return unknownCommand(word);
    return route->run(commandArgs);
}

// Exact, case-sensitive lookup in helpTopics. An unknown topic prints an error and fails, but
// without the usage hint that unknownCommand adds.
Status cmdHelpFor(const std::string& topic) {
    const auto found = std::find_if(helpTopics.begin(), helpTopics.end(),
                                    [&](const HelpTopic& h) { return h.topic == topic; });
    if (found == helpTopics.end()) {
        printError("Unknown command: {}", topic);
        return fail("unknown command: " + topic);
    }
    found->print();
    return {};
}

// The page is built into one string and handed to writeOut once, so it is never interleaved with
// other output. Group titles use the color constants, while the other lines carry their ANSI
// escape codes inline.
void printHelp() {
    std::string text;
    // Appends the text followed by a newline, so line("") produces a blank line.
    const auto line = [&](std::string_view s) { text.append(s).push_back('\n'); };
    const auto group = [&](std::string_view title) {
        text += fmt::format("  {}{}{}\n", color::bold, title, color::reset);
    };

    line("\033[1mKorvel CLI\033[0m - Command-line interface for Korvel cloud services");
    line("");
    line("\033[33mUSAGE:\033[0m");
    line("    korvel <command> [subcommand] [options]");
    line("");
    line("\033[33mCOMMANDS:\033[0m");
    line("");
    group("Authentication");
    line("    \033[36mauth\033[0m                       Login to your Korvel account");
    line("    \033[36mauth status\033[0m                Check authentication status");
    line("    \033[36mauth logout\033[0m                Logout and clear credentials");
    line("");
    group("Credits & Wallet");
    line("    \033[36mcredit\033[0m                     Show current balance");
    line("    \033[36mcredit history\033[0m             Show transaction history");
    line("    \033[36mcredit add <amount>\033[0m        Top up credits (in thousands IDR)");
    line("");
    group("Service Management");
    line("    \033[36mservice list\033[0m               List all services (VPS, containers, apps)");
    line("    \033[36mservice info <name>\033[0m        Show detailed info about a service");
    line("    \033[36mservice create\033[0m             Create a new VPS");
    line("");
    group("VM Operations");
    line("    \033[36mshell <name>\033[0m               Open persistent shell to VM (reconnects to session)");
    line("    \033[36mexec <name> \"cmd\"\033[0m          Execute command in VM session, return output");
    line("    \033[36mconsole <name>\033[0m             Open console connection to VM");
    line("    \033[36mstart <name>\033[0m               Start a stopped VM");
    line("    \033[36mstop <name>\033[0m                Stop a running VM");
    line("    \033[36mdelete <name>\033[0m              Delete a VM (with confirmation)");
    line("");
    group("Custom Domains");
    line("    \033[36mdomain enable <vps>\033[0m        Enable custom domain addon");
    line("    \033[36mdomain list <vps>\033[0m          List custom domains on a VPS");
    line("    \033[36mdomain add <vps> <domain>\033[0m  Add a custom domain to VPS");
    line("    \033[36mdomain verify <domain>\033[0m     Verify domain DNS configuration");
    line("    \033[36mdomain remove <domain>\033[0m     Remove a custom domain");
    line("");
    group("Pricing");
    line("    \033[36mprice\033[0m                      Show VPS pricing table");
    line("    \033[36mprice --cpu N --ram NG\033[0m    Calculate price for specific config");
    line("");
    group("Other");
    line("    \033[36mupdate\033[0m                     Update CLI to latest version");
    line("    \033[36mversion\033[0m                    Show CLI version");
    line("    \033[36mhelp <command>\033[0m             Show help for a specific command");
    line("");
    line("\033[33mGLOBAL OPTIONS:\033[0m");
    line("    --json          Output in JSON format (for scripting)");
    line("    --quiet, -q     Minimal output");
    line("    --yes, -y       Skip confirmation prompts");
    line("    --verbose, -v   Show debug output");
    line("");
    line("\033[33mEXAMPLES:\033[0m");
    line("");
    line("  # Login to Korvel");
    line("  \033[36mkorvel auth\033[0m");
    line("");
    line("  # Check balance and top up 100K IDR");
    line("  \033[36mkorvel credit\033[0m");
    line("  \033[36mkorvel credit add 100\033[0m");
    line("");
    line("  # Create a VPS with 2 vCPU, 2GB RAM, 20GB storage");
    line("  \033[36mkorvel service create --name MyVM --cpu 2 --ram 2G --storage 20G\033[0m");
    line("");
    line("  # List services and show details");
    line("  \033[36mkorvel service list\033[0m");
    line("  \033[36mkorvel service info MyVM\033[0m");
    line("");
    line("  # Connect to VM shell");
    line("  \033[36mkorvel shell MyVM\033[0m");
    line("");
    line("  # Start/stop VM");
    line("  \033[36mkorvel start MyVM\033[0m");
    line("  \033[36mkorvel stop MyVM\033[0m");
    line("");
    line("  # Add custom domain");
    line("  \033[36mkorvel domain enable MyVM\033[0m");
    // The same example domain is used for both the add and the verify lines.
    line(fmt::format("  \033[36mkorvel domain add MyVM {}\033[0m", exampleDomain));
    line(fmt::format("  \033[36mkorvel domain verify {}\033[0m", exampleDomain));
    line("");
    line("  # Check VPS pricing");
    line("  \033[36mkorvel price\033[0m");
    line("  \033[36mkorvel price --cpu 2 --ram 2G --storage 20G --bandwidth 40\033[0m");
    line("");
    line("\033[33mTIPS:\033[0m");
    line("    - Use \033[36m~.\033[0m (tilde + dot) after Enter to disconnect from shell/console");
    line("    - VM names are case-sensitive");
    line("    - Credits expire 12 months after top-up");
    line("    - Run \033[36mkorvel help <command>\033[0m for detailed command help");
    line("");
    line(fmt::format("More info: \033[36m{}\033[0m", KORVEL_DOCS_URL));
    writeOut(text);
}

}  // namespace korvel::cli

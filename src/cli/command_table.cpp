// The command table: every command word, its help and what runs it.
#include "cli/command_table.hpp"

#include <algorithm>

#include "cli/auth.hpp"
#include "cli/commands/completion/completion.hpp"
#include "cli/commands/exec/exec.hpp"
#include "cli/commands/shell/shell.hpp"
#include "cli/commands/update/update.hpp"
#include "cli/credit.hpp"
#include "cli/domain.hpp"
#include "cli/start_stop_delete.hpp"
#include "cli/price.hpp"
#include "cli/service.hpp"

namespace korvel::cli {

std::span<const Command> commandTable() {
    // Matching is exact and case-sensitive. The order is that of the help
    // topics; it decides nothing else.
    static const std::vector<Command> table{
        {"auth", {}, "Authenticate with Korvel", authHelp, parseThenRun<parseAuth, runAuth>},
        {"credit", {"credits"}, "Manage credits/wallet", creditHelp, parseThenRun<parseCredit, runCredit>},
        {"service", {"services"}, "Manage services", serviceHelp, parseThenRun<parseService, runService>,
         serviceSubcommandPages},
        {.word = "shell",
         .summary = "Open persistent shell to VM",
         .help = shellHelp,
         .run = parseThenRun<parseTarget, runShell>,
         .vpsArgument = true,
         .needs = kTerminalNeeds},
        {.word = "console",
         .summary = "Open console to VM",
         .help = consoleHelp,
         .run = parseThenRun<parseTarget, runConsole>,
         .vpsArgument = true,
         .needs = kTerminalNeeds},
        {.word = "exec",
         .summary = "Execute command in VPS session",
         .help = execHelp,
         .run = parseThenRun<parseExec, runExec>,
         // A lone help flag still leaves exec without its command.
         .readsLeadingHelp = true,
         .options = execOptionInfo,
         .vpsArgument = true,
         .needs = kExecNeeds},
        {"start", {}, "Start a VM", startHelp, parseThenRun<parsePowerAction, runStart>},
        {"stop", {}, "Stop a VM", stopHelp, parseThenRun<parsePowerAction, runStop>},
        {"delete", {}, "Delete a VM", deleteHelp, parseThenRun<parseDelete, runDelete>},
        {"domain", {"domains"}, "Manage custom domains", domainHelp, runDomainCommand},
        {"price", {"pricing"}, "Calculate VPS pricing", priceHelp, parseThenRun<parsePrice, runPrice>},
        {.word = "update",
         .summary = "Update CLI to latest version",
         .help = updateHelp,
         .run = parseThenRun<parseUpdate, runUpdate>,
         .options = updateOptionInfo},
        {.word = "completion",
         .summary = "Print a shell completion script",
         .help = completionHelp,
         .run = parseThenRun<parseCompletion, runCompletion>,
         .subcommands = {{.word = "bash"}, {.word = "zsh"}, {.word = "fish"}}},
    };
    return table;
}

bool Command::answersTo(std::string_view typed) const {
    return typed == word || std::find(aliases.begin(), aliases.end(), typed) != aliases.end();
}

HelpPage Command::helpPage() const {
    return {"korvel " + std::string(word), std::string(summary), help()};
}

Status reportUsage(const Command& command, const UsageError& usage, Console& console) {
    if (usage.showHelp || usage.helpAsked) printHelpPage(console, command.helpPage());
    if (usage.helpAsked) return {};
    if (!usage.message.empty()) console.printError("{}", usage.message);
    return std::unexpected(usage.error);
}

}  // namespace korvel::cli

// The command table: every command word, its help and what runs it.
#include "cli/command_table.hpp"

#include <algorithm>

#include "cli/commands/auth/auth.hpp"
#include "cli/commands/credit/credit.hpp"
#include "cli/commands/domain/domain.hpp"
#include "cli/completion.hpp"
#include "cli/exec.hpp"
#include "cli/start_stop_delete.hpp"
#include "cli/price.hpp"
#include "cli/service.hpp"
#include "cli/shell.hpp"
#include "cli/update.hpp"

namespace korvel::cli {

std::span<const Command> commandTable() {
    // Matching is exact and case-sensitive. The order is that of the help
    // topics; it decides nothing else.
    static const std::vector<Command> table{
        // The row's needs are those of the bare word, the login; its
        // subcommands state their own.
        {.word = "auth",
         .summary = "Authenticate with Korvel",
         .help = authHelp,
         .run = parseThenRun<parseAuth, runAuth>,
         .subcommands = {{.word = "status", .needs = kAuthStatusNeeds}, {.word = "logout"}},
         .needs = kAuthLoginNeeds},
        {.word = "credit",
         .aliases = {"credits"},
         .summary = "Manage credits/wallet",
         .help = creditHelp,
         .run = parseThenRun<parseCredit, runCredit>,
         .subcommands = {{.word = "history", .needs = kCreditNeeds}, {.word = "add", .needs = kCreditNeeds}},
         .needs = kCreditNeeds},
        {"service", {"services"}, "Manage services", serviceHelp, parseThenRun<parseService, runService>,
         serviceSubcommandPages},
        {"shell", {}, "Open persistent shell to VM", shellHelp, parseThenRun<parseTarget, runShell>},
        {"console", {}, "Open console to VM", consoleHelp, parseThenRun<parseTarget, runConsole>},
        // A lone help flag still leaves exec without its command.
        {"exec", {}, "Execute command in VPS session", execHelp, parseThenRun<parseExec, runExec>, nullptr,
         /*readsLeadingHelp=*/true},
        {"start", {}, "Start a VM", startHelp, parseThenRun<parsePowerAction, runStart>},
        {"stop", {}, "Stop a VM", stopHelp, parseThenRun<parsePowerAction, runStop>},
        {"delete", {}, "Delete a VM", deleteHelp, parseThenRun<parseDelete, runDelete>},
        {.word = "domain",
         .aliases = {"domains"},
         .summary = "Manage custom domains",
         .help = domainHelp,
         .run = parseThenRun<parseDomain, runDomain>,
         .subcommands = {{.word = "enable", .vpsArgument = true, .needs = kDomainNeeds},
                         {.word = "list", .vpsArgument = true, .needs = kDomainNeeds},
                         {.word = "add", .vpsArgument = true, .needs = kDomainNeeds},
                         {.word = "verify", .needs = kDomainNeeds},
                         {.word = "remove", .needs = kDomainNeeds}},
         .needs = kDomainNeeds},
        {"price", {"pricing"}, "Calculate VPS pricing", priceHelp, parseThenRun<parsePrice, runPrice>},
        {"update", {}, "Update CLI to latest version", updateHelp, parseThenRun<parseUpdate, runUpdate>},
        {"completion", {}, "Print a shell completion script", completionHelp,
         parseThenRun<parseCompletion, runCompletion>},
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

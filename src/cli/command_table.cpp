// The command table: every command word, its help and what runs it.
#include "cli/command_table.hpp"

#include <algorithm>

#include "cli/auth.hpp"
#include "cli/completion.hpp"
#include "cli/credit.hpp"
#include "cli/domain.hpp"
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
        {"auth", {}, "Authenticate with Korvel", authHelp, parseThenRun<parseAuth, runAuth>},
        {"credit", {"credits"}, "Manage credits/wallet", creditHelp, parseThenRun<parseCredit, runCredit>},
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
        {"domain", {"domains"}, "Manage custom domains", domainHelp, runDomainCommand},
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

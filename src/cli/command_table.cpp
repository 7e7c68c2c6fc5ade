// The command table: every command word, its help and what runs it.
#include "cli/command_table.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cli/commands/auth/auth.hpp"
#include "cli/commands/completion/completion.hpp"
#include "cli/commands/credit/credit.hpp"
#include "cli/commands/delete/delete.hpp"
#include "cli/commands/domain/domain.hpp"
#include "cli/commands/exec/exec.hpp"
#include "cli/commands/price/price.hpp"
#include "cli/commands/profile/profile.hpp"
#include "cli/commands/service/service.hpp"
#include "cli/commands/shell/shell.hpp"
#include "cli/commands/start/start.hpp"
#include "cli/commands/stop/stop.hpp"
#include "cli/commands/update/update.hpp"
#include "cli/global_options.hpp"

namespace korvel::cli {

// Builds the table once, on the first call, as a function-local static, so every later call
// returns a view of the same rows. Designated initializers must follow the field order of Command
// and SubcommandInfo. The service subcommands are initialized by position, so reordering the
// fields of SubcommandInfo would silently move their values into other fields. Every row here sets
// run, so each listed word is routed.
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
         .subcommands = {{.word = "status", .needs = kAuthStatusNeeds, .documents = Documents::Record},
                         {.word = "logout"}},
         .needs = kAuthLoginNeeds,
         .documents = Documents::Record},
        {.word = "credit",
         .aliases = {"credits"},
         .summary = "Manage credits/wallet",
         .help = creditHelp,
         .run = parseThenRun<parseCredit, runCredit>,
         .subcommands = {{.word = "history",
                          .options = creditHistoryOptionInfo,
                          .needs = kCreditNeeds,
                          .documents = Documents::List},
                         {.word = "add",
                          .options = creditAddOptionInfo,
                          .needs = kCreditAddNeeds,
                          .documents = Documents::Record}},
         .needs = kCreditNeeds,
         .documents = Documents::Record},
        {.word = "service",
         .aliases = {"services"},
         .summary = "Manage services",
         .help = serviceHelp,
         .run = parseThenRun<parseService, runService>,
         .subcommandPages = serviceSubcommandPages,
         // The subcommands differ in what they need of the service.
         .subcommands = {{"list", ValueCompletion::None, serviceListOptionInfo, kServiceListNeeds, Documents::List},
                         {"info", ValueCompletion::VPSName, nullptr, kServiceInfoNeeds, Documents::Record},
                         {"create", ValueCompletion::None, serviceCreateOptionInfo, kServiceCreateNeeds, Documents::Record},
                         {"upgrade", ValueCompletion::VPSName, serviceUpgradeOptionInfo, kServiceUpgradeNeeds, Documents::Record},
                         {"extend", ValueCompletion::VPSName, serviceExtendOptionInfo, kServiceExtendNeeds, Documents::Record}},
         // The bare word lists, and so does "ls".
         .documents = Documents::List},
        {.word = "shell",
         .summary = "Open persistent shell to VM",
         .help = shellHelp,
         .run = parseThenRun<parseTarget, runShell>,
         .argument = ValueCompletion::VPSName,
         .needs = kTerminalNeeds},
        {.word = "console",
         .summary = "Open console to VM",
         .help = consoleHelp,
         .run = parseThenRun<parseTarget, runConsole>,
         .argument = ValueCompletion::VPSName,
         .needs = kTerminalNeeds},
        {.word = "exec",
         .summary = "Execute command in VPS session",
         .help = execHelp,
         .run = parseThenRun<parseExec, runExec>,
         // A lone help flag still leaves exec without its command.
         .readsLeadingHelp = true,
         .options = execOptionInfo,
         .argument = ValueCompletion::VPSName,
         .needs = kExecNeeds,
         .documents = Documents::Record},
        {.word = "start",
         .summary = "Start a VM",
         .help = startHelp,
         .run = parseThenRun<parseStart, runStart>,
         .options = startOptionInfo,
         .argument = ValueCompletion::VPSName,
         .needs = kStartNeeds,
         .documents = Documents::Record},
        {.word = "stop",
         .summary = "Stop a VM",
         .help = stopHelp,
         .run = parseThenRun<parseStop, runStop>,
         .options = stopOptionInfo,
         .argument = ValueCompletion::VPSName,
         .needs = kStopNeeds,
         .documents = Documents::Record},
        {.word = "delete",
         .summary = "Delete a VM",
         .help = deleteHelp,
         .run = parseThenRun<parseDelete, runDelete>,
         .options = deleteOptionInfo,
         .argument = ValueCompletion::VPSName,
         .needs = kDeleteNeeds},
        {.word = "domain",
         .aliases = {"domains"},
         .summary = "Manage custom domains",
         .help = domainHelp,
         .run = parseThenRun<parseDomain, runDomain>,
         .subcommands = {{.word = "enable",
                          .argument = ValueCompletion::VPSName,
                          .options = domainEnableOptionInfo,
                          .needs = kDomainChangeNeeds,
                          .documents = Documents::Record},
                         {.word = "list",
                          .argument = ValueCompletion::VPSName,
                          .options = domainListOptionInfo,
                          .needs = kDomainNeeds,
                          .documents = Documents::List},
                         {.word = "add", .argument = ValueCompletion::VPSName, .needs = kDomainChangeNeeds, .documents = Documents::Record},
                         {.word = "verify", .argument = ValueCompletion::Domain, .needs = kDomainNeeds, .documents = Documents::Record},
                         {.word = "remove", .argument = ValueCompletion::Domain, .needs = kDomainChangeNeeds, .documents = Documents::Record}},
         .needs = kDomainNeeds},
        {.word = "price",
         .aliases = {"pricing"},
         .summary = "Calculate VPS pricing",
         .help = priceHelp,
         .run = parseThenRun<parsePrice, runPrice>,
         .options = priceOptionInfo,
         .documents = Documents::Record},
        {.word = "update",
         .summary = "Update CLI to latest version",
         .help = updateHelp,
         .run = parseThenRun<parseUpdate, runUpdate>,
         .options = updateOptionInfo,
         .documents = Documents::Record},
        {.word = "completion",
         .summary = "Print a shell completion script",
         .help = completionHelp,
         .run = parseThenRun<parseCompletion, runCompletion>,
         .subcommands = {{.word = "bash"}, {.word = "zsh"}, {.word = "fish"}}},
        // Profiles are local: no subcommand calls the service.
        {.word = "profile",
         .aliases = {"profiles"},
         .summary = "Manage profiles (several accounts)",
         .help = profileHelp,
         .run = parseThenRun<parseProfile, runProfile>,
         .subcommands = {{.word = "list", .documents = Documents::List},
                         {.word = "use", .argument = ValueCompletion::Profile, .documents = Documents::Record},
                         {.word = "add", .options = profileAddOptionInfo, .documents = Documents::Record},
                         {.word = "set", .argument = ValueCompletion::Profile, .documents = Documents::Record},
                         {.word = "unset", .argument = ValueCompletion::Profile, .documents = Documents::Record},
                         {.word = "remove", .argument = ValueCompletion::Profile, .documents = Documents::Record}},
         .documents = Documents::List},
    };
    // The vector converts to a span over static storage, so callers may keep the span for the rest
    // of the run.
    return table;
}

// Compares the typed word exactly against the row's word and then each alias, so "credits" reaches
// the credit row while "Credit" reaches nothing.
bool Command::answersTo(std::string_view typed) const {
    return typed == word || std::find(aliases.begin(), aliases.end(), typed) != aliases.end();
}

// The title always uses the row's own word, so `korvel credits --help` is titled "korvel credit".
// help() is called afresh each time, building new sections.
HelpPage Command::helpPage() const {
    return {"korvel " + std::string(word), std::string(summary), help()};
}

// Prints the help page and the red line as asked, then returns the usage failure, with a
// suggestion when a subcommand was mistyped.
Status reportUsage(const Command& command, const UsageError& usage, Console& console) {
    // A parse can set showHelp to put the page before its error; helpAsked also prints it, because
    // the page is the whole answer.
    if (usage.showHelp || usage.helpAsked) printHelpPage(console, command.helpPage());
    // When help was asked for, the run succeeds: no message is printed and no error is returned.
    if (usage.helpAsked) return {};
    // An empty message means no red line, but the run still fails below.
    if (!usage.message.empty()) console.printError("{}", usage.message);
    // Whatever kind the parse gave the error, it leaves here as a usage error.
    const Error error = usage.error.withKind(ErrorKind::Usage);
    // Without an unknown subcommand there is nothing to suggest, so this is a plain usage failure.
    if (usage.unknownSubcommand.empty()) return std::unexpected(error);
    // Only the words listed in the row's subcommands are candidates. An alias such as "ls", or a
    // subcommand the row does not list, is never offered.
    std::vector<std::string_view> words;
    words.reserve(command.subcommands.size());
    for (const auto& subcommand : command.subcommands) words.push_back(subcommand.word);
    // An empty answer means no candidate was close enough.
    const std::string_view meant = closestWord(usage.unknownSubcommand, words);
    // The suggestion carries the command word: "histroy" under credit can give "credit history".
    // When nothing is close, an empty suggestion is passed.
    return failSuggesting(error, meant.empty() ? "" : fmt::format("{} {}", command.word, meant));
}

// parseThenRun calls this before it checks whether the parse succeeded, so these warnings come
// before any usage error or output. They never change the run's status.
void warnUnknownOptions(Console& console, std::span<const UnknownOption> unknown) {
    // Each unknown option gets its own line, in the order the parse gave them.
    for (const auto& option : unknown) {
        // Close to none of the command's own options, it may be a global
        // option mistyped: the router passed it on for not matching one.
        const std::string meant =
            option.suggestion.empty() ? unknownOption(option.word, globalOptionInfo()).suggestion : option.suggestion;
        // With no suggestion from either the command's options or the global ones, the warning
        // names only the option.
        if (meant.empty()) {
            console.warnOnErr(fmt::format("unknown option {}", option.word));
        } else {
            // For example, a mistyped global option under a command with no close option of its
            // own could read "unknown option --jsn (did you mean --json?)".
            console.warnOnErr(fmt::format("unknown option {} (did you mean {}?)", option.word, meant));
        }
    }
}


}  // namespace korvel::cli

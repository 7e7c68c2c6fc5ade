// The credit family's routing and help page; each subcommand lives in a
// file of its own beside this one.
#include "cli/commands/credit/credit.hpp"

namespace korvel::cli {

// No words gives the default options, whose action is Balance.
Parsed<CreditOptions> parseCredit(const Args& args) {
    if (args.empty()) return CreditOptions{};
    const std::string& word = args.front();
    // A top-up asked for help must not create an invoice.
    const bool helpAfterWord = anyHelpFlag(std::span(args).subspan(1));
    // Help is checked before parseTopup, so `credit add --help` never reaches the invoice step;
    // the amount comes from the first word that is not an option.
    if (word == "add") {
        if (helpAfterWord) return helpWanted();
        return parseTopup(std::nullopt, std::span(args).subspan(1));
    }
    // History gets a copy of the words after its own word, with no help check at this level.
    if (word == "history") return parseHistory(Args(args.begin() + 1, args.end()));
    // A bare integer is read as a top-up: `credit 100 --dry-run` becomes parseTopup("100",
    // {"--dry-run"}). Because typedAmount accepts a sign, "-5" also routes here and is refused
    // later by the minimum.
    if (typedAmount(word)) {
        if (helpAfterWord) return helpWanted();
        return parseTopup(word, std::span(args).subspan(1));
    }
    // Any other word, such as "credit balance", is refused by name.
    return refuseSubcommand("credit", word);
}

// Balance breaks out of the switch, so the call after it runs for Balance and for any value the
// cases do not name.
Status runCredit(const CreditOptions& options, Console& console) {
    switch (options.action) {
        case CreditAction::History:
            return showHistory(console, options);
        case CreditAction::Add:
            return addCredits(console, options);
        case CreditAction::Balance:
            break;
    }
    return showBalance(console);
}

// The option sections are built from the parsers' own option lists, so the help shows the same
// flags the parsers accept.
std::vector<HelpSection> creditHelp() {
    return {
        {"USAGE",
         "    korvel credit            Show current balance\n"
         "    korvel credit history    Show recent transactions\n"
         "    korvel credit add <N>    Top up N thousand IDR (e.g., 50 = 50K)\n"},
        {"DESCRIPTION",
         "    Manage your Korvel credits balance. Credits can be used to pay\n"
         "    for VPS, containers, and app hosting services.\n"},
        {"HISTORY OPTIONS", optionLines(creditHistoryOptionInfo(), 25)},
        {"ADD OPTIONS", optionLines(creditAddOptionInfo(), 25)},
        {"EXAMPLES",
         "    korvel credit            # Check balance\n"
         "    korvel credit history    # View last 25 transactions\n"
         "    korvel credit add 100    # Top up 100K IDR\n"
         "    korvel credit add 500    # Top up 500K IDR\n"},
        {"NOTE",
         "    Minimum topup is 50K IDR. Credits expire 12 months after topup.\n"},
    };
}

}  // namespace korvel::cli

#pragma once

// The credit command family: the balance (the bare word), the recent
// movements and top-ups.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

enum class CreditAction { Balance, History, Add };

// The page of the history and its length, as the service counts them.
inline constexpr std::int64_t kHistoryLength = 25;

struct CreditOptions {
    CreditAction action = CreditAction::Balance;
    std::string amount;  // the typed count of thousands, for Add
    std::int64_t page = 1;
    std::int64_t limit = kHistoryLength;
    ListView view;
    bool dryRun = false;  // for Add
};

// The credit commands never trace their requests, --verbose or not.
inline constexpr ClientNeeds kCreditNeeds{.login = true, .trace = false};
inline constexpr ClientNeeds kCreditAddNeeds{.login = true, .trace = false, .changes = true};

// No word: the balance; "history" and its options; "add <N>", or a bare
// integer as the amount. Other words after the subcommand are ignored, but
// for a help flag after a top-up's word, which asks for the help, and a
// top-up's --dry-run wherever it stands.
Parsed<CreditOptions> parseCredit(const Args& args);
Status runCredit(const CreditOptions& options, Console& console);
std::vector<HelpSection> creditHelp();

Status showBalance(Console& console);
Parsed<CreditOptions> parseHistory(const Args& args);
std::vector<OptionInfo> creditHistoryOptionInfo();
Status showHistory(Console& console, const CreditOptions& options);
// A top-up's options read from the words after its own word ("add", or the
// amount itself), and the amount: `amount` when given, else the first word
// that is no option.
Parsed<CreditOptions> parseTopup(std::optional<std::string> amount, std::span<const std::string> words);
std::vector<OptionInfo> creditAddOptionInfo();
// The options' amount is as the user wrote it, in thousands.
Status addCredits(Console& console, const CreditOptions& options);

// A typed amount: an optional sign and decimal digits only, in the 64-bit
// range.
std::optional<std::int64_t> typedAmount(std::string_view text);

// The description column of the history, as terminalSafe shows it: whole up
// to 25 bytes, else at most 22 bytes of whole characters plus "...".
std::string shortDescription(std::string_view description);

}  // namespace korvel::cli

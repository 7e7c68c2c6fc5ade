#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.hpp"

namespace korvel::cli {

enum class CreditAction { Balance, History, Add };

struct CreditOptions {
    CreditAction action = CreditAction::Balance;
    std::string amount;  // the typed count of thousands, for Add
};

// No word: the balance; "history"; "add <N>", or a bare integer as the
// amount. Words after the subcommand are ignored, but for a help flag after
// a top-up's word, which asks for the help.
Parsed<CreditOptions> parseCredit(const Args& args);
Status runCredit(const CreditOptions& options, Console& console);
std::vector<HelpSection> creditHelp();

// The description column of the history, as terminalSafe shows it: whole up
// to 25 bytes, else at most 22 bytes of whole characters plus "...".
std::string shortDescription(std::string_view description);

}  // namespace korvel::cli

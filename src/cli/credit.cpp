#include "cli/credit.hpp"

namespace korvel::cli {

std::vector<HelpSection> creditHelp() {
    return {
        {"USAGE",
         "    korvel credit            Show current balance\n"
         "    korvel credit history    Show recent transactions\n"
         "    korvel credit add <N>    Top up N thousand IDR (e.g., 50 = 50K)\n"},
        {"DESCRIPTION",
         "    Manage your Korvel credits balance. Credits can be used to pay\n"
         "    for VPS, containers, and app hosting services.\n"},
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

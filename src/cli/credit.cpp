#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

void printCreditHelp() {
    outf(R"({}korvel credit{} - Manage credits/wallet

{}USAGE:{}
    korvel credit            Show current balance
    korvel credit history    Show recent transactions
    korvel credit add <N>    Top up N thousand IDR (e.g., 50 = 50K)

{}DESCRIPTION:{}
    Manage your Korvel credits balance. Credits can be used to pay
    for VPS, containers, and app hosting services.

{}EXAMPLES:{}
    korvel credit            # Check balance
    korvel credit history    # View last 25 transactions
    korvel credit add 100    # Top up 100K IDR
    korvel credit add 500    # Top up 500K IDR

{}NOTE:{}
    Minimum topup is 50K IDR. Credits expire 12 months after topup.
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

}  // namespace korvel::cli

// `korvel credit`: the balance of the account.
#include "api/billing.hpp"
#include "cli/commands/credit/credit.hpp"
#include "cli/format.hpp"

namespace korvel::cli {

// A login is needed before anything is shown; TRY returns the failure at once if the client or the
// balance call fails.
Status showBalance(Console& console) {
    const Palette& c = console.palette();
    api::Client client = TRY(clientFor(console, kCreditNeeds));
    const api::BalanceData data = TRY(api::creditBalance(client));
    // --json takes precedence over the document output: each branch returns, so the table is
    // printed only when neither is asked for.
    if (console.options.jsonOutput) {
        console.writeOut(api::encode(data, true) + "\n");
        return {};
    }
    if (console.writesDocument()) {
        console.writeDocument(toJSON(data));
        return {};
    }
    console.outf("\n{}Credit Balance{}\n", c.bold, c.reset);
    console.writeOut(rule(40));
    console.outf("  Balance:     {}{}{}{}\n", c.green, c.bold, formatIDR(data.balance), c.reset);
    console.outf("  Total Topup: {}\n", formatIDR(data.totalTopup));
    console.outf("  Total Spent: {}\n", formatIDR(data.totalSpent));
    // The commission line is left out when it is zero or negative.
    if (data.totalCommission > 0) {
        console.outf("  Commission:  {}{}{}\n", c.cyan, formatIDR(data.totalCommission), c.reset);
    }
    console.writeOut("\n");
    return {};
}

}  // namespace korvel::cli

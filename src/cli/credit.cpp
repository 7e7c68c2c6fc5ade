// `korvel credit`: the balance, the recent movements and top-ups.
#include "cli/credit.hpp"

#include <optional>
#include <string_view>

#include "api/client.hpp"
#include "api/records.hpp"
#include "cli/format.hpp"
#include "common/json_fields.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"
#include "pricing/pricing.hpp"

namespace korvel::cli {
namespace {

// The typed amount counts thousands of rupiah: "add 50" becomes 50 × 1000 = 50000 rupiah.
constexpr std::int64_t kRupiahPerTyped = 1000;
// The smallest top-up in rupiah. addCredits compares the typed count against 50000 / 1000 = 50, so
// "49" is refused and "50" goes through.
constexpr std::int64_t kMinimumTopup = 50000;
// Bytes of the history's description column. shortDescription keeps a text of up to 25 bytes whole
// and cuts a longer one to at most 22 bytes plus "...".
constexpr std::size_t kDescriptionWidth = 25;

// An optional sign and decimal digits only, in the 64-bit range.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
    // The sign is skipped only for the digit check below. A lone "+" or "-", like the empty text,
    // leaves digitsFrom equal to the size and is refused.
    const std::size_t digitsFrom = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
    // Texts such as "12a", "1.5" or " 7" stop here, so scanInteger only ever sees a sign followed
    // by digits.
    if (digitsFrom == text.size() || text.find_first_not_of("0123456789", digitsFrom) != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // A run of digits beyond the 64-bit range is refused here, through scanInteger's failure.
    if (!pricing::scanInteger(text, value)) return std::nullopt;
    return value;
}

// "+", "-" or nothing before a movement's amount, and its type's colour.
struct TransactionStyle {
    const char* sign;
    const char* colour;
};

// Any other type gets no sign and the reset code, so its row prints in the default colour. Under
// the plain palette every code is empty anyway.
TransactionStyle transactionStyle(std::string_view type, const Palette& c) {
    if (type == "spend") return {"-", c.red};
    if (type == "topup") return {"+", c.green};
    if (type == "refund") return {"+", c.yellow};
    if (type == "commission") return {"+", c.cyan};
    return {"", c.reset};
}

// The "data" of the history again, members in field order.
std::string historyJSON(const api::TransactionsData& data) {
    // ordered_json keeps insertion order, so the members come out as transactions, total, page,
    // limit.
    nlohmann::ordered_json transactions = nlohmann::ordered_json::array();
    for (const api::Transaction& t : data.transactions) transactions.push_back(toJSON(t));
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["transactions"] = std::move(transactions);
    object["total"] = data.total;
    object["page"] = data.page;
    object["limit"] = data.limit;
    return encodeJSON(object, true);
}

// The credit commands never trace their requests, --verbose or not.
Result<api::Client> creditClient() {
    // Unlike the domain commands, no verbose flag or trace sink is set on this client.
    return api::newAuthenticatedClient();
}

Status showBalance(Console& console) {
    const Palette& c = console.palette();
    // TRY returns the client's error at once, for example when there is no stored login, before
    // any request is sent.
    api::Client client = TRY(creditClient());
    auto body = client.get("/credits/balance");
    if (!body) return failWrap("failed to fetch balance", body.error());
    auto answer = api::decode<api::BalanceResponse>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    const api::BalanceData& data = answer->data;
    // Only the decoded data object is written, not the whole answer, and nothing else goes to
    // standard output.
    if (console.options.jsonOutput) {
        console.writeOut(api::encode(data, true) + "\n");
        return {};
    }
    console.outf("\n{}Credit Balance{}\n", c.bold, c.reset);
    console.writeOut(rule(40));
    console.outf("  Balance:     {}{}{}{}\n", c.green, c.bold, formatIDR(data.balance), c.reset);
    console.outf("  Total Topup: {}\n", formatIDR(data.totalTopup));
    console.outf("  Total Spent: {}\n", formatIDR(data.totalSpent));
    // The commission line appears only for a positive total; zero or a negative total hides it.
    if (data.totalCommission > 0) {
        console.outf("  Commission:  {}{}{}\n", c.cyan, formatIDR(data.totalCommission), c.reset);
    }
    console.writeOut("\n");
    return {};
}

Status showHistory(Console& console) {
    const Palette& c = console.palette();
    api::Client client = TRY(creditClient());
    // Always the first page of 25. The heading's "showing X of Y" tells the user when the total is
    // larger.
    auto body = client.get("/credits/transactions?page=1&limit=25");
    if (!body) return failWrap("failed to fetch transactions", body.error());
    auto answer = api::decode<api::TransactionsResponse>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    const api::TransactionsData& data = answer->data;
    if (console.options.jsonOutput) {
        console.writeOut(historyJSON(data) + "\n");
        return {};
    }
    // An empty history is a success. The info line is silenced by --quiet, so nothing at all may
    // be printed.
    if (data.transactions.empty()) {
        console.printInfo("No transactions found");
        return {};
    }
    // The whole table is built in one string and written with one writeOut at the end.
    std::string text = fmt::format("\n{}Recent Transactions{} (showing {} of {})\n", c.bold, c.reset,
                                   data.transactions.size(), data.total);
    text += rule(70);
    text += fmt::format("{} {} {} {}  {}\n", padRight("DATE", 12), padRight("TYPE", 10), padLeft("AMOUNT", 15),
                        padLeft("BALANCE", 15), "DESCRIPTION");
    text += rule(70);
    for (const api::Transaction& t : data.transactions) {
        const TransactionStyle style = transactionStyle(t.type, c);
        // The colour codes stand outside the 10-byte padding of the type, so the visible column
        // stays aligned. The sign is joined to the amount before padLeft, so both are
        // right-aligned together.
        text += fmt::format("{} {}{}{} {} {}  {}\n", padRight(formatDate(t.createdAt), 12), style.colour,
                            padRight(terminalSafe(t.type), 10), c.reset, padLeft(style.sign + formatIDR(t.amount), 15),
                            padLeft(formatIDR(t.balanceAfter), 15), shortDescription(t.description));
    }
    console.writeOut(text + "\n");
    return {};
}

// The amount is checked before the login, so a mistyped amount is
// answered without a stored token.
Status addCredits(Console& console, const std::string& typed) {
    const Palette& c = console.palette();
    const auto count = wholeInteger(typed);
    if (!count) return fail("invalid amount: " + typed);
    // The product is computed before the minimum check but used only after it. A negative count
    // such as "-5" is therefore answered with the minimum message, not an overflow.
    const auto amount = pricing::checkedMul(*count, kRupiahPerTyped);
    // For example, "49" gives 49 < 50 and is refused, while "50" passes and becomes 50000 rupiah.
    if (*count < kMinimumTopup / kRupiahPerTyped) {
        // The red line is what the user reads. The returned error carries the shorter wording.
        console.printError("Minimum topup is 50K IDR (enter 50 or higher)");
        return fail("minimum topup is 50K");
    }
    // A wrapped product would ask for some other amount entirely.
    if (!amount) return fail("amount too large: " + typed);

    api::Client client = TRY(creditClient());
    console.printInfo("Creating topup for {}...", formatIDR(*amount));
    // The service receives rupiah, not the typed count: a typed 100 is sent as 100000.
    auto body = client.post("/credits/topup", nlohmann::json{{"amount", *amount}});
    if (!body) return failWrap("failed to create topup", body.error());
    auto answer = api::decode<api::TopupResponse>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    const api::TopupData& data = answer->data;
    if (console.options.jsonOutput) {
        console.writeOut(api::encode(data, true) + "\n");
        return {};
    }
    console.writeOut("\n");
    console.printSuccess("Topup invoice created!");
    // The amount shown is the one from the service's answer, not the product computed above.
    console.outf("\n  {}Amount:{} {}\n", c.bold, c.reset, formatIDR(data.amount));
    console.outf("  {}Payment URL:{}\n", c.bold, c.reset);
    // outf does not pass its arguments through shownArg, so the invoice URL from the service is
    // made terminal-safe here.
    console.outf("  {}{}{}\n\n", c.cyan, terminalSafe(data.invoiceURL), c.reset);
    console.printInfo("Open the URL above to complete payment");
    return {};
}

}  // namespace

std::string shortDescription(std::string_view description) {
    // The cut is measured on the escaped text, so any escaping that lengthens a description counts
    // against the 25 bytes.
    std::string shown = terminalSafe(description);
    if (shown.size() <= kDescriptionWidth) return shown;
    // For example, a 30-byte description keeps its first whole characters within 22 bytes, then
    // "..." is added, for at most 25 bytes.
    return std::string(prefixAtBoundary(shown, kDescriptionWidth - 3)) + "...";
}

Parsed<CreditOptions> parseCredit(const Args& args) {
    // No word at all means the balance.
    if (args.empty()) return CreditOptions{};
    const std::string& word = args.front();
    // A top-up asked for help must not create an invoice.
    const bool helpAfterWord = anyHelpFlag(std::span(args).subspan(1));
    if (word == "add") {
        if (helpAfterWord) return helpWanted();
        // "add" with no amount is a usage error. The amount itself is checked only later, in
        // addCredits.
        if (args.size() < 2) return std::unexpected(UsageError{"Usage: korvel credit add <amount>", Error("missing amount")});
        return CreditOptions{CreditAction::Add, args[1]};
    }
    // History changes nothing, so it ignores helpAfterWord and any further words.
    if (word == "history") return CreditOptions{CreditAction::History, ""};
    // A bare integer such as "100" is read as "add 100". "-5" also lands here and is later refused
    // by the minimum check.
    if (wholeInteger(word)) {
        if (helpAfterWord) return helpWanted();
        return CreditOptions{CreditAction::Add, word};
    }
    return std::unexpected(UsageError{"Unknown credit subcommand: " + word, Error("unknown subcommand: " + word)});
}

Status runCredit(const CreditOptions& options, Console& console) {
    // Balance breaks out of the switch and falls through to showBalance below, as does any value
    // not listed.
    switch (options.action) {
        case CreditAction::History:
            return showHistory(console);
        case CreditAction::Add:
            return addCredits(console, options.amount);
        case CreditAction::Balance:
            break;
    }
    return showBalance(console);
}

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

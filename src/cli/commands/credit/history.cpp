// `korvel credit history`: the latest movements of the account.
#include <limits>

#include <nlohmann/json.hpp>

#include "api/billing.hpp"
#include "cli/commands/credit/credit.hpp"
#include "cli/format.hpp"
#include "cli/list_view.hpp"
#include "common/json_fields.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

// The widest description in the table; shortDescription keeps descriptions within this width.
constexpr std::size_t kDescriptionWidth = 25;
// The longest page asked for: the history is a table to read, and the
// bound keeps one answer small whatever the service would allow.
constexpr std::int64_t kLongestPage = 100;

// The field names of one transaction's document, handed to the list view options as the fields
// they may name.
constexpr std::string_view kHistoryKeys[] = {"id",          "type",      "amount",    "balance_after",
                                               "description", "reference", "created_at"};
constexpr ListFields kHistoryFields{kHistoryKeys};

// typedAmount checks the syntax and the 64-bit range; the bounds and the sign test come after it.
// "--limit 0" and "--limit 101" are refused, and so is "+5" although its value is 5. `value` is
// never empty here, because typedAmount refuses an empty string. `target` is written only on
// success.
std::expected<void, UsageError> readWholeNumber(std::string_view option, const std::string& value,
                                                std::int64_t highest, std::int64_t& target) {
    const auto number = typedAmount(value);
    if (!number || *number < 1 || *number > highest || value.front() == '+' || value.front() == '-') {
        return std::unexpected(UsageError{fmt::format("Invalid {} value '{}': use a whole number from 1 to {}", option,
                                                      value, highest),
                                          Error(fmt::format("invalid {} value: {}", option, value))});
    }
    target = *number;
    return {};
}

// Built on the first call and kept in a function-local static. --page is capped at the 32-bit
// maximum and --limit at 100. The list view options are appended after these two.
const OptionList<CreditOptions>& historyOptions() {
    static const OptionList<CreditOptions> list = [] {
        using Applied = std::expected<void, UsageError>;
        OptionList<CreditOptions> options{
            {{"--page", "", "n", "Which page of the history (default: 1)"},
             [](CreditOptions& o, const std::string& value) -> Applied {
                 return readWholeNumber("--page", value, std::numeric_limits<std::int32_t>::max(), o.page);
             }},
            {{"--limit", "", "n", "Transactions per page, at most 100 (default: 25)"},
             [](CreditOptions& o, const std::string& value) -> Applied {
                 return readWholeNumber("--limit", value, kLongestPage, o.limit);
             }},
        };
        for (auto& option : listViewOptions(&CreditOptions::view, kHistoryFields)) options.push_back(std::move(option));
        return options;
    }();
    return list;
}

// One row per transaction, in the service's order. The same shape is used to select rows and to
// write the document output.
Document historyDocument(const std::vector<api::Transaction>& transactions) {
    Document rows = Document::array();
    for (const api::Transaction& t : transactions) rows.push_back(toJSON(t));
    return rows;
}

// "+", "-" or nothing before a movement's amount, and its type's colour.
struct TransactionStyle {
    const char* sign;
    const char* colour;
};

// A spend is shown with "-", and a top-up, refund or commission with "+". An unknown type gets no
// sign and the reset colour, so its amount is shown as the service sent it.
TransactionStyle transactionStyle(std::string_view type, const Palette& c) {
    if (type == "spend") return {"-", c.red};
    if (type == "topup") return {"+", c.green};
    if (type == "refund") return {"+", c.yellow};
    if (type == "commission") return {"+", c.cyan};
    return {"", c.reset};
}

// The "data" of the history again, members in field order.
std::string historyJSON(const api::TransactionsData& data) {
    nlohmann::ordered_json transactions = nlohmann::ordered_json::array();
    for (const api::Transaction& t : data.transactions) transactions.push_back(toJSON(t));
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["transactions"] = std::move(transactions);
    object["total"] = data.total;
    object["page"] = data.page;
    object["limit"] = data.limit;
    return encodeJSON(object, true);
}

// An empty page prints one info line and no table. The header compares the rows kept with the
// service's total, which counts all transactions.
void printHistory(Console& console, const api::TransactionsData& data) {
    const Palette& c = console.palette();
    if (data.transactions.empty()) {
        console.printInfo("No transactions found");
        return;
    }
    std::string text = fmt::format("\n{}Recent Transactions{} (showing {} of {})\n", c.bold, c.reset,
                                   data.transactions.size(), data.total);
    text += rule(70);
    text += fmt::format("{} {} {} {}  {}\n", padRight("DATE", 12), padRight("TYPE", 10), padLeft("AMOUNT", 15),
                        padLeft("BALANCE", 15), "DESCRIPTION");
    text += rule(70);
    for (const api::Transaction& t : data.transactions) {
        const TransactionStyle style = transactionStyle(t.type, c);
        // The sign is joined to the amount before padding, so it sits directly against the digits.
        // The type passes through terminalSafe before it is printed.
        text += fmt::format("{} {}{}{} {} {}  {}\n", padRight(formatDate(t.createdAt), 12), style.colour,
                            padRight(terminalSafe(t.type), 10), c.reset, padLeft(style.sign + formatIDR(t.amount), 15),
                            padLeft(formatIDR(t.balanceAfter), 15), shortDescription(t.description));
    }
    console.writeOut(text + "\n");
}

}  // namespace

// The action is History and the amount is empty; parsedFrom carries the scan's leftovers, such as
// unknown options, into the result.
Parsed<CreditOptions> parseHistory(const Args& args) {
    CreditOptions options{CreditAction::History, ""};
    const OptionScan scan = readOptions(args, historyOptions(), options);
    return parsedFrom(scan, std::move(options));
}

std::vector<OptionInfo> creditHistoryOptionInfo() {
    return infoOf(historyOptions());
}

// A description of 25 bytes or fewer, after terminalSafe, is shown whole. A longer one keeps at
// most 22 bytes of whole characters and then "...", so the result never exceeds 25 bytes.
std::string shortDescription(std::string_view description) {
    std::string shown = terminalSafe(description);
    if (shown.size() <= kDescriptionWidth) return shown;
    return std::string(prefixAtBoundary(shown, kDescriptionWidth - 3)) + "...";
}

// --json writes the page as the service sent it and returns before any filtering, so the list view
// options have no effect on it.
Status showHistory(Console& console, const CreditOptions& options) {
    api::Client client = TRY(clientFor(console, kCreditNeeds));
    api::TransactionsData data = TRY(api::creditTransactions(client, options.page, options.limit));
    if (console.options.jsonOutput) {
        console.writeOut(historyJSON(data) + "\n");
        return {};
    }
    // selectRows picks the indices of the rows that match the view, and pickRows keeps only those
    // transactions. data.total is left unchanged, so the header can read "showing 3 of 40".
    if (options.view.narrows()) {
        const std::vector<std::size_t> kept = selectRows(historyDocument(data.transactions), options.view);
        data.transactions = pickRows(std::move(data.transactions), kept);
    }
    // The two lambdas are passed to writeList, which chooses between the document and the printed
    // table using the view's table setting.
    writeList(console, [&] { return historyDocument(data.transactions); }, options.view.table,
              [&] { printHistory(console, data); });
    return {};
}

}  // namespace korvel::cli

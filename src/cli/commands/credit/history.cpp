// `korvel credit history`: the latest movements of the account.
#include <nlohmann/json.hpp>

#include "api/billing.hpp"
#include "cli/commands/credit/credit.hpp"
#include "cli/format.hpp"
#include "common/json_fields.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

constexpr std::int64_t kHistoryLength = 25;
constexpr std::size_t kDescriptionWidth = 25;

// "+", "-" or nothing before a movement's amount, and its type's colour.
struct TransactionStyle {
    const char* sign;
    const char* colour;
};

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

}  // namespace

std::string shortDescription(std::string_view description) {
    std::string shown = terminalSafe(description);
    if (shown.size() <= kDescriptionWidth) return shown;
    return std::string(prefixAtBoundary(shown, kDescriptionWidth - 3)) + "...";
}

Status showHistory(Console& console) {
    const Palette& c = console.palette();
    api::Client client = TRY(clientFor(console, kCreditNeeds));
    const api::TransactionsData data = TRY(api::creditTransactions(client, 1, kHistoryLength));
    if (console.options.jsonOutput) {
        console.writeOut(historyJSON(data) + "\n");
        return {};
    }
    if (data.transactions.empty()) {
        console.printInfo("No transactions found");
        return {};
    }
    std::string text = fmt::format("\n{}Recent Transactions{} (showing {} of {})\n", c.bold, c.reset,
                                   data.transactions.size(), data.total);
    text += rule(70);
    text += fmt::format("{} {} {} {}  {}\n", padRight("DATE", 12), padRight("TYPE", 10), padLeft("AMOUNT", 15),
                        padLeft("BALANCE", 15), "DESCRIPTION");
    text += rule(70);
    for (const api::Transaction& t : data.transactions) {
        const TransactionStyle style = transactionStyle(t.type, c);
        text += fmt::format("{} {}{}{} {} {}  {}\n", padRight(formatDate(t.createdAt), 12), style.colour,
                            padRight(terminalSafe(t.type), 10), c.reset, padLeft(style.sign + formatIDR(t.amount), 15),
                            padLeft(formatIDR(t.balanceAfter), 15), shortDescription(t.description));
    }
    console.writeOut(text + "\n");
    return {};
}

}  // namespace korvel::cli

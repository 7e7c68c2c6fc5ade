/*
 * Reads and changes the credit balance and transaction history of an AccountState, and makes
 * invoice and order numbers from upper-case random hex.
 */
#include "ledger.hpp"

#include <algorithm>
#include <cctype>

#include "body.hpp"
#include "calendar.hpp"
#include "ids.hpp"

namespace korvel::sandbox {
namespace {

std::int64_t nextTransactionID(const AccountState& state) {
    std::int64_t highest = 0;
    // Returns one past the highest id so far, so ids stay unique even if entries were removed; an
    // empty history starts at 1.
    for (const auto& t : state.transactions) highest = std::max(highest, intOr(t, "id"));
    return highest + 1;
}

std::int64_t sumOfType(const AccountState& state, const std::string& type) {
    std::int64_t sum = 0;
    for (const auto& t : state.transactions) {
        if (stringOr(t, "type") == type) sum += intOr(t, "amount");
    }
    return sum;
}

std::string upperHex(std::size_t bytes) {
    std::string text = randomHex(bytes);
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::int64_t balanceOf(const AccountState& state) {
    return intOr(state.account, "balance");
}

void spendCredits(AccountState& state, std::int64_t amount, const std::string& description,
                  const std::string& reference) {
    // The subtraction is unconditional; whether the account can afford the amount is left to
    // callers.
    const std::int64_t after = balanceOf(state) - amount;
    state.account["balance"] = after;
    // The id is computed before the entry is inserted, and the entry goes to the front so the
    // history reads newest first.
    const Json entry = {{"id", nextTransactionID(state)}, {"type", "spend"},           {"amount", amount},
                        {"balance_after", after},         {"description", description}, {"reference", reference},
                        {"created_at", nowISO()}};
    state.transactions.insert(state.transactions.begin(), entry);
}

Json balanceSummary(const AccountState& state) {
    return Json{{"balance", balanceOf(state)},
                {"total_topup", sumOfType(state, "topup")},
                {"total_spent", sumOfType(state, "spend")},
                {"total_commission", sumOfType(state, "commission")}};
}

std::string newInvoiceID() {
    // Six random bytes in upper-case hex after "INV-"; order numbers use the same form with
    // "ORD-".
    return "INV-" + upperHex(6);
}

std::string invoiceURL(const std::string& invoiceID) {
    return "https://checkout.korvel.test/invoices/" + invoiceID;
}

std::string newOrderID() {
    return "ORD-" + upperHex(6);
}

}  // namespace korvel::sandbox

// The credits endpoints.
#include "api/billing.hpp"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace korvel::api {
namespace {

// Request failures are prefixed with the caller's step text, decode failures with "failed to parse
// response". Only the answer's data member is returned; the rest of the envelope is dropped.
template <typename Answer>
Result<decltype(Answer::data)> dataOf(Result<std::string> body, std::string_view failedTo) {
    if (!body) return failWrap(failedTo, body.error());
    auto answer = decode<Answer>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    return std::move(answer->data);
}

}  // namespace

Result<BalanceData> creditBalance(Client& client) {
    return dataOf<BalanceResponse>(client.get("/credits/balance"), "failed to fetch balance");
}

// page and limit go into the query as decimal numbers with no range check, so the service judges
// them.
Result<TransactionsData> creditTransactions(Client& client, std::int64_t page, std::int64_t limit) {
    return dataOf<TransactionsResponse>(
        client.get(fmt::format("/credits/transactions?page={}&limit={}", page, limit)),
        "failed to fetch transactions");
}

PlannedRequest createTopupRequest(std::int64_t amount) {
    return {"POST", "/credits/topup", nlohmann::json{{"amount", amount}}};
}

// Sends exactly the request that createTopupRequest plans, so a dry run matches what is sent.
Result<TopupData> createTopup(Client& client, std::int64_t amount) {
    return dataOf<TopupResponse>(client.send(createTopupRequest(amount)), "failed to create topup");
}

}  // namespace korvel::api

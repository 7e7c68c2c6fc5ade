#pragma once

#include <cstdint>

#include "api/client.hpp"
#include "api/records.hpp"
#include "common/error.hpp"

namespace korvel::api {

// The credits of the account: its balance, its movements and top-ups. Each
// call fails with the words of its step ("failed to fetch balance: ...",
// "failed to parse response: ...").

Result<BalanceData> creditBalance(Client& client);
// One page of the movements, the latest first.
Result<TransactionsData> creditTransactions(Client& client, std::int64_t page, std::int64_t limit);
// An invoice for `amount` rupiah, to be paid at its address; the request
// it sends is the one createTopupRequest describes.
PlannedRequest createTopupRequest(std::int64_t amount);
Result<TopupData> createTopup(Client& client, std::int64_t amount);

}  // namespace korvel::api

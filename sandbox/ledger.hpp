#pragma once

#include <cstdint>
#include <string>

#include "state.hpp"

namespace korvel::sandbox {

std::int64_t balanceOf(const AccountState& state);

// Takes the amount from the credits and writes the spending into the
// history, newest first.
void spendCredits(AccountState& state, std::int64_t amount, const std::string& description,
                  const std::string& reference);

// "balance", "total_topup", "total_spent", "total_commission".
Json balanceSummary(const AccountState& state);

// A fresh invoice number and the address where it would be paid. Nothing
// is served there: the sandbox only hands the address out.
std::string newInvoiceID();
std::string invoiceURL(const std::string& invoiceID);
std::string newOrderID();

}  // namespace korvel::sandbox

/*
 * Holds the records decoded from answers to orders, upgrades and extensions paid from credits.
 * Each fields() pairs a JSON key with the member it fills. The Response aliases choose the
 * envelope members each answer carries: an order has data and message, while upgrades and
 * extensions also have error.
 */
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "api/records.hpp"

namespace korvel::api {

// What an order, an upgrade or an extension paid from credits answers.
struct OrderData {
    std::string orderID;
    std::int64_t price = 0;  // rupiah per month
    std::string invoiceURL;
    std::string status;

    // Keys follow the service's snake_case names; a key spelled differently here would not match
    // the answer.
    static constexpr auto fields() {
        return std::tuple{field("order_id", &OrderData::orderID),
                          field("price", &OrderData::price),
                          field("invoice_url", &OrderData::invoiceURL),
                          field("status", &OrderData::status)};
    }
};

struct UpgradeData {
    std::string invoiceURL;
    std::int64_t price = 0;  // the amount charged

    static constexpr auto fields() {
        return std::tuple{field("invoice_url", &UpgradeData::invoiceURL), field("price", &UpgradeData::price)};
    }
};

struct ExtensionData {
    std::string invoiceURL;
    std::int64_t price = 0;
    // Kept as the service's text; it is not parsed as a date here.
    std::string newExpiry;

    static constexpr auto fields() {
        return std::tuple{field("invoice_url", &ExtensionData::invoiceURL),
                          field("price", &ExtensionData::price),
                          field("new_expiry", &ExtensionData::newExpiry)};
    }
};

using OrderResponse = Response<OrderData, kData | kMessage>;
using UpgradeResponse = Response<UpgradeData, kData | kMessage | kError>;
using ExtensionResponse = Response<ExtensionData, kData | kMessage | kError>;

}  // namespace korvel::api

// Answers of every kind, decoded from whatever a server might send.
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "api/billing_records.hpp"
#include "api/records.hpp"
#include "common/json_text.hpp"
#include "targets.hpp"

namespace korvel::fuzz {
namespace {

// Error texts end up on a terminal: short, and in the program's own words.
void requireFitError(const Error& error) {
    const std::string& text = error.text();
    require(!text.empty() && text.size() <= 512, "a decode error is empty or too long");
    require(text.find("json.exception") == std::string::npos, "a decode error shows a library tag");
}

// Every member of a record, none left out: what compares two decodes.
template <typename T>
nlohmann::ordered_json everyMember(const T& value) {
    if constexpr (JSONRecord<T>) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        std::apply([&](const auto&... each) { ((object[std::string(each.key)] = everyMember(value.*each.member)), ...); },
                   T::fields());
        return object;
    } else if constexpr (kIsList<T>) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& element : value) array.push_back(everyMember(element));
        return array;
    } else {
        return value;
    }
}

// What decodes once, written by the program's writer and decoded again, is
// the same record: nothing read is lost or changed on the way.
template <typename T>
void decodeAs(std::string_view body) {
    auto record = api::decode<T>(body);
    if (!record) {
        requireFitError(record.error());
        return;
    }
    const nlohmann::ordered_json once = everyMember(*record);
    const auto again = api::decode<T>(encodeJSON(once, false));
    require(again.has_value(), "the encoding of a decoded answer does not decode");
    require(everyMember(*again) == once, "an answer changes when encoded and decoded again");
}

}  // namespace

void fuzzDecode(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = textOf(data, size);
    decodeAs<api::VPSListResponse>(body);
    decodeAs<api::ContainerListResponse>(body);
    decodeAs<api::DeploymentListResponse>(body);
    decodeAs<api::BalanceResponse>(body);
    decodeAs<api::TransactionsResponse>(body);
    decodeAs<api::TopupResponse>(body);
    decodeAs<api::CLIAuthInitResponse>(body);
    decodeAs<api::CLIAuthPollResponse>(body);
    decodeAs<api::MeResponse>(body);
    decodeAs<api::ExecResponse>(body);
    decodeAs<api::MessageResponse>(body);
    decodeAs<api::OrderResponse>(body);
    decodeAs<api::UpgradeResponse>(body);
    decodeAs<api::ExtensionResponse>(body);
}

}  // namespace korvel::fuzz

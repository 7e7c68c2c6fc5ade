// Answers of every kind, decoded from whatever a server might send.
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "api/billing_records.hpp"
#include "api/records.hpp"
#include "api/streamed_lists.hpp"
#include "read_cuts.hpp"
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

// The records of a list answer, wherever the answer keeps them.
template <typename Answer>
const auto& listOf(const Answer& answer) {
    return answer.data;
}
const std::vector<api::Container>& listOf(const api::ContainerListResponse& answer) {
    return answer.data.containers;
}

// A list read as its text arrives, however the text is cut, gives the
// records and the error that the whole text gives.
template <typename Answer, typename Record>
void streamAs(std::string_view body, Status (*decodeList)(const ChunkSource&, StreamedList<Record>)) {
    const auto whole = api::decode<Answer>(body);
    for (const auto& pieces : {byteByByte(body), cutByContent(body)}) {
        std::size_t next = 0;
        const ChunkSource source = [&]() -> Result<std::string_view> {
            return next < pieces.size() ? pieces[next++] : std::string_view();
        };
        nlohmann::ordered_json records = nlohmann::ordered_json::array();
        const Status streamed = decodeList(source, {[&](Record&& record) { records.push_back(everyMember(record)); }});
        require(streamed.has_value() == whole.has_value(), "a list read in pieces succeeds or fails otherwise");
        if (!whole) {
            require(streamed.error().text() == whole.error().text(), "a list read in pieces fails with another error");
            continue;
        }
        nlohmann::ordered_json expected = nlohmann::ordered_json::array();
        for (const auto& record : listOf(*whole)) expected.push_back(everyMember(record));
        require(records == expected, "a list read in pieces gives other records");
    }
}

}  // namespace

void fuzzDecode(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = textOf(data, size);
    decodeAs<api::VPSListResponse>(body);
    streamAs<api::VPSListResponse>(body, api::decodeVPSList);
    streamAs<api::ContainerListResponse>(body, api::decodeContainerList);
    streamAs<api::DeploymentListResponse>(body, api::decodeDeploymentList);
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

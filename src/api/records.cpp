/*
 * Gives each answer that decode() accepts the type name its errors print, and instantiates decode
 * for each one, so callers can link against the template that records.hpp declares. decode marks
 * any failure to read an answer as the server's. decodeStreamed seats a caller's StreamedList in
 * the envelope's data and decodes the list answers straight from a chunk source.
 */
#include "api/records.hpp"
#include "api/billing_records.hpp"
#include "api/domain_records.hpp"

#include "api/streamed_lists.hpp"
#include "common/json_decode.hpp"
#include "common/json_text.hpp"

namespace korvel::api {

// The name that a type error of a whole answer mentions, as Go clients print it.
template <typename T>
constexpr std::string_view kTypeName = "";

template <typename T>
Result<T> decode(std::string_view body) {
    // Only the macro specializations below give kTypeName a non-empty name, so decoding a type not
    // registered there fails to compile instead of producing errors with no name.
    static_assert(!kTypeName<T>.empty(), "an answer without a type name");
    auto record = decodeRecord<T>(body, kTypeName<T>);
    // An answer korvel cannot read is the service's failure, not the user's.
    if (!record) return std::unexpected(record.error().withKind(ErrorKind::Server));
    return record;
}

// Goes through toJSON, so the keys come out in the record's fields() order.
template <typename T>
std::string encode(const T& record, bool indent) {
    return encodeJSON(toJSON(record), indent);
}

// Every answer that decode() takes, named after its alias.
#define KORVEL_ANSWER(T)                                        \
    template <>                                                 \
    constexpr std::string_view kTypeName<T> = "api." #T;        \
    template Result<T> decode<T>(std::string_view);

// KORVEL_ANSWER(BalanceResponse), for example, names that answer "api.BalanceResponse" and
// instantiates decode for it; an alias left out of this list has no decode to link against.
KORVEL_ANSWER(VPSListResponse)
KORVEL_ANSWER(ContainerListResponse)
KORVEL_ANSWER(DeploymentListResponse)
KORVEL_ANSWER(BalanceResponse)
KORVEL_ANSWER(TransactionsResponse)
KORVEL_ANSWER(TopupResponse)
KORVEL_ANSWER(CLIAuthInitResponse)
KORVEL_ANSWER(CLIAuthPollResponse)
KORVEL_ANSWER(MeResponse)
KORVEL_ANSWER(ExecResponse)
KORVEL_ANSWER(MessageResponse)
KORVEL_ANSWER(OrderResponse)
KORVEL_ANSWER(UpgradeResponse)
KORVEL_ANSWER(ExtensionResponse)

#undef KORVEL_ANSWER

// The domain answers keep the names their errors have always shown.
#define KORVEL_NAMED_ANSWER(T, name)                      \
    template <>                                           \
    constexpr std::string_view kTypeName<T> = name;       \
    template Result<T> decode<T>(std::string_view);

KORVEL_NAMED_ANSWER(AddonResponse, "cmd.AddonResponse")
KORVEL_NAMED_ANSWER(DomainListResponse, "cmd.DomainListResponse")
KORVEL_NAMED_ANSWER(DomainAddResponse, "cmd.DomainAddResponse")
KORVEL_NAMED_ANSWER(DomainVerifyResponse, "cmd.DomainVerifyResponse")
KORVEL_NAMED_ANSWER(DomainRemoveResponse, "cmd.DomainRemoveResponse")

#undef KORVEL_NAMED_ANSWER

namespace {

struct StreamedContainers {
    StreamedList<Container> containers;

    static constexpr auto fields() { return std::tuple{field("containers", &StreamedContainers::containers)}; }
};

// Returns only a Status: the items go to the StreamedList inside data as they are decoded, and
// errors carry the name of the matching whole-answer alias.
template <typename Answer, typename Data>
Status decodeStreamed(const ChunkSource& body, Data data) {
    Response<Data> answer;
    answer.data = std::move(data);
    return decodeRecordFrom(body, answer, kTypeName<Answer>);
}

}  // namespace

Status decodeVPSList(const ChunkSource& body, StreamedList<VPS> list) {
    return decodeStreamed<VPSListResponse>(body, std::move(list));
}

// Containers sit under data.containers, so the list is wrapped in StreamedContainers; the VPS and
// deployment lists are bare arrays in data and go in as they are.
Status decodeContainerList(const ChunkSource& body, StreamedList<Container> list) {
    return decodeStreamed<ContainerListResponse>(body, StreamedContainers{std::move(list)});
}

Status decodeDeploymentList(const ChunkSource& body, StreamedList<Deployment> list) {
    return decodeStreamed<DeploymentListResponse>(body, std::move(list));
}

template std::string encode<VPS>(const VPS&, bool);
template std::string encode<BalanceData>(const BalanceData&, bool);
template std::string encode<TopupData>(const TopupData&, bool);

}  // namespace korvel::api

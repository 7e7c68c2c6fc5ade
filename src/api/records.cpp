#include "api/records.hpp"

#include "common/json_decode.hpp"
#include "common/json_text.hpp"

namespace korvel::api {
namespace {

// The names that type errors of a whole answer mention, as Go clients print them.
template <typename T>
constexpr std::string_view kTypeName = "";
template <>
constexpr std::string_view kTypeName<VPSListResponse> = "api.VPSListResponse";
template <>
constexpr std::string_view kTypeName<ContainerListResponse> = "api.ContainerListResponse";
template <>
constexpr std::string_view kTypeName<DeploymentListResponse> = "api.DeploymentListResponse";
template <>
constexpr std::string_view kTypeName<BalanceResponse> = "api.BalanceResponse";
template <>
constexpr std::string_view kTypeName<TransactionsResponse> = "api.TransactionsResponse";
template <>
constexpr std::string_view kTypeName<TopupResponse> = "api.TopupResponse";
template <>
constexpr std::string_view kTypeName<CLIAuthInitResponse> = "api.CLIAuthInitResponse";
template <>
constexpr std::string_view kTypeName<CLIAuthPollResponse> = "api.CLIAuthPollResponse";
template <>
constexpr std::string_view kTypeName<MeResponse> = "api.MeResponse";
template <>
constexpr std::string_view kTypeName<MessageResponse> = "api.MessageResponse";

}  // namespace

template <typename T>
Result<T> decode(std::string_view body) {
    static_assert(!kTypeName<T>.empty(), "an answer without a type name");
    return decodeRecord<T>(body, kTypeName<T>);
}

template <typename T>
std::string encode(const T& record, bool indent) {
    return encodeJSON(toJSON(record), indent);
}

template Result<VPSListResponse> decode<VPSListResponse>(std::string_view);
template Result<ContainerListResponse> decode<ContainerListResponse>(std::string_view);
template Result<DeploymentListResponse> decode<DeploymentListResponse>(std::string_view);
template Result<BalanceResponse> decode<BalanceResponse>(std::string_view);
template Result<TransactionsResponse> decode<TransactionsResponse>(std::string_view);
template Result<TopupResponse> decode<TopupResponse>(std::string_view);
template Result<CLIAuthInitResponse> decode<CLIAuthInitResponse>(std::string_view);
template Result<CLIAuthPollResponse> decode<CLIAuthPollResponse>(std::string_view);
template Result<MeResponse> decode<MeResponse>(std::string_view);
template Result<MessageResponse> decode<MessageResponse>(std::string_view);

template std::string encode<VPS>(const VPS&, bool);

}  // namespace korvel::api

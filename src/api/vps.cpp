// The VPS endpoints: each request built here, each answer decoded here.
#include "api/vps.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "api/streamed_lists.hpp"

namespace korvel::api {
namespace {

// Pairs the failed step with its cause, so the command can word the failure by step.
std::unexpected<VPSCallFailure> failedAt(VPSCallFailure::Step step, Error cause) {
    return std::unexpected(VPSCallFailure{step, std::move(cause)});
}

// A transport or status error counts as the Request step, and a body that does not decode counts
// as the Decode step. The body is moved into the result only after decode has read it.
template <typename Answer>
VPSCall<AnswerWithBody<Answer>> decoded(Result<std::string> body) {
    if (!body) return failedAt(VPSCallFailure::Step::Request, std::move(body.error()));
    auto answer = decode<Answer>(*body);
    if (!answer) return failedAt(VPSCallFailure::Step::Decode, std::move(answer.error()));
    return AnswerWithBody<Answer>{std::move(*answer), std::move(*body)};
}

// The list is decoded as its answer arrives; nothing of it counts until the
// answer is whole, since a failure of the answer comes first.
template <typename Record>
VPSCall<void> streamed(Client& client, std::string_view path,
                       Status (*decodeList)(const ChunkSource&, StreamedList<Record>), StreamedList<Record> list) {
    Status decoded;
    // The decoder's result is kept aside and checked only after the read's own outcome.
    auto read = client.getInto(path, [&](const ChunkSource& next) { decoded = decodeList(next, std::move(list)); });
    if (!read) return failedAt(VPSCallFailure::Step::Request, std::move(read.error()));
    // The text came from the service, so a list that does not decode is marked as the service's
    // fault (ErrorKind::Server).
    if (!decoded) return failedAt(VPSCallFailure::Step::Decode, decoded.error().withKind(ErrorKind::Server));
    return {};
}

}  // namespace

// The answer's text is dropped here; only the records are returned.
VPSCall<std::vector<VPS>> listVPS(Client& client) {
    auto list = TRY(decoded<VPSListResponse>(client.get("/vps/list")));
    return std::move(list.answer.data);
}

// Each streaming call pairs one endpoint with the decoder for its record type.
VPSCall<void> streamVPSList(Client& client, StreamedList<VPS> list) {
    return streamed(client, "/vps/list", decodeVPSList, std::move(list));
}

VPSCall<void> streamContainerList(Client& client, StreamedList<Container> list) {
    return streamed(client, "/containers/list", decodeContainerList, std::move(list));
}

VPSCall<void> streamDeploymentList(Client& client, StreamedList<Deployment> list) {
    return streamed(client, "/github/deployments", decodeDeploymentList, std::move(list));
}

// Payment is always from credits. RAM goes as "ram" in MB and the CPU count as "cpu", unlike the
// upgrade body.
PlannedRequest orderVPSRequest(const VPSOrder& order) {
    nlohmann::json body = {
        {"bandwidth", order.bandwidthMbps}, {"cpu", order.vcpu},       {"image", order.image},
        {"name", order.name},               {"pay_method", "credits"}, {"ram", order.ramMB},
        {"region", order.region},           {"storage", order.storageGB},
    };
    return {"POST", "/vps/order", std::move(body)};
}

VPSCall<AnswerWithBody<OrderResponse>> orderVPS(Client& client, const VPSOrder& order) {
    return decoded<OrderResponse>(client.send(orderVPSRequest(order)));
}

// Both words are copied into strings for the JSON body. The action is sent as given and is not
// checked here.
VPSCall<AnswerWithBody<MessageResponse>> sendVPSAction(Client& client, std::string_view id, std::string_view action) {
    const nlohmann::json request = {{"action", std::string(action)}, {"id", std::string(id)}};
    return decoded<MessageResponse>(client.post("/vps/action", request));
}

// The identifier comes from the service, but it still goes in escaped: an
// "&" or "#" in it must not add a parameter or cut the query short.
VPSCall<AnswerWithBody<MessageResponse>> deleteVPS(Client& client, std::string_view id) {
    // For example, id "a&b" is sent as "/vps/delete?id=a%26b".
    return decoded<MessageResponse>(client.del("/vps/delete?id=" + queryEscape(id)));
}

// Every size is sent. Here "ram" is in whole GB and the CPU count goes as "vcpu", not "cpu" as in
// an order.
PlannedRequest upgradeVPSRequest(const VPSUpgrade& upgrade) {
    nlohmann::json body = {
        {"bandwidth", upgrade.bandwidthMbps}, {"pay_method", "credits"}, {"ram", upgrade.ramGB},
        {"storage", upgrade.storageGB},       {"vcpu", upgrade.vcpu},    {"vps_id", upgrade.vpsID},
    };
    return {"POST", "/vps/upgrade", std::move(body)};
}

VPSCall<AnswerWithBody<UpgradeResponse>> upgradeVPS(Client& client, const VPSUpgrade& upgrade) {
    return decoded<UpgradeResponse>(client.send(upgradeVPSRequest(upgrade)));
}

// The month count is sent as "billing_period", paid from credits.
PlannedRequest extendSubscriptionRequest(std::string_view vpsID, std::int64_t months) {
    nlohmann::json body = {{"billing_period", months}, {"pay_method", "credits"}, {"vps_id", std::string(vpsID)}};
    return {"POST", "/bills/extend-subscription", std::move(body)};
}

// Sends exactly the request that extendSubscriptionRequest describes, so a dry run and the real
// call match.
VPSCall<AnswerWithBody<ExtensionResponse>> extendSubscription(Client& client, std::string_view vpsID,
                                                              std::int64_t months) {
    return decoded<ExtensionResponse>(client.send(extendSubscriptionRequest(vpsID, months)));
}

}  // namespace korvel::api

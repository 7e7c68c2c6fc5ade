#pragma once

// The VPS endpoints of the service: listing, ordering, power actions,
// deletion, upgrades and subscription extensions, plus the two other lists
// the service overview shows (containers and app deployments).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "api/billing_records.hpp"
#include "api/client.hpp"
#include "api/records.hpp"
#include "common/error.hpp"
#include "common/json_decode.hpp"

namespace korvel::api {

// Which step of a call failed, so each command can word it: the request
// (no answer, or an error status) or the reading of the answer.
struct VPSCallFailure {
    enum class Step { Request, Decode } step;
    Error cause;
};

template <typename T>
using VPSCall = std::expected<T, VPSCallFailure>;

// A decoded answer beside its text, for the commands that print the
// answer as it came under --json.
template <typename Answer>
struct AnswerWithBody {
    Answer answer;
    std::string body;
};

// The whole VPS list, in the service's order. Its "success" is not
// consulted: an answer that decodes is taken as it is.
VPSCall<std::vector<VPS>> listVPS(Client& client);

// The three lists read one record at a time (see streamed_lists.hpp); the
// answer's text is freed once its records are handed over.
VPSCall<void> streamVPSList(Client& client, StreamedList<VPS> list);
VPSCall<void> streamContainerList(Client& client, StreamedList<Container> list);
VPSCall<void> streamDeploymentList(Client& client, StreamedList<Deployment> list);

// An order paid from credits; RAM in MB, storage in GB.
struct VPSOrder {
    std::string name;
    std::int64_t vcpu = 0;
    std::int64_t ramMB = 0;
    std::int64_t storageGB = 0;
    std::int64_t bandwidthMbps = 0;
    std::string image;
    std::string region;
};
// Each paying call below sends the request its *Request function describes.
PlannedRequest orderVPSRequest(const VPSOrder& order);
VPSCall<AnswerWithBody<OrderResponse>> orderVPS(Client& client, const VPSOrder& order);

// "start" or "stop" for the VPS with identifier `id`.
VPSCall<AnswerWithBody<MessageResponse>> sendVPSAction(Client& client, std::string_view id, std::string_view action);
VPSCall<AnswerWithBody<MessageResponse>> deleteVPS(Client& client, std::string_view id);

// The sizes the VPS should have, every one sent; RAM in whole GB.
struct VPSUpgrade {
    std::string vpsID;
    std::int64_t vcpu = 0;
    std::int64_t ramGB = 0;
    std::int64_t storageGB = 0;
    std::int64_t bandwidthMbps = 0;
};
PlannedRequest upgradeVPSRequest(const VPSUpgrade& upgrade);
VPSCall<AnswerWithBody<UpgradeResponse>> upgradeVPS(Client& client, const VPSUpgrade& upgrade);

// Extends the subscription by `months`, paid from credits.
PlannedRequest extendSubscriptionRequest(std::string_view vpsID, std::int64_t months);
VPSCall<AnswerWithBody<ExtensionResponse>> extendSubscription(Client& client, std::string_view vpsID,
                                                              std::int64_t months);

}  // namespace korvel::api

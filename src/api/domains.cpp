// The custom-domain endpoints.
#include "api/domains.hpp"

#include <nlohmann/json.hpp>

namespace korvel::api {
namespace {

// Works like the other resources' helpers but keeps the raw body beside the decoded answer. The
// body is moved only after decode has read it, so that order must stay.
template <typename Answer>
Result<Answered<Answer>> decoded(Result<std::string> body, std::string_view failedTo) {
    if (!body) return failWrap(failedTo, body.error());
    auto answer = decode<Answer>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    return Answered<Answer>{std::move(*answer), std::move(*body)};
}

}  // namespace

// The body is {"vps_id": vpsID}; a dry run shows this same request.
PlannedRequest orderCustomDomainRequest(const std::string& vpsID) {
    return {"POST", "/vps/addon/custom-domain", nlohmann::json{{"vps_id", vpsID}}};
}

// Sends the request from orderCustomDomainRequest unchanged.
Result<Answered<AddonResponse>> orderCustomDomain(Client& client, const std::string& vpsID) {
    return decoded<AddonResponse>(client.send(orderCustomDomainRequest(vpsID)), "failed to enable custom domain");
}

Result<Answered<DomainListResponse>> listDomains(Client& client, const std::string& vpsID) {
    // The identifier comes from the service, but it still goes in escaped:
    // an "&" or "#" in it must not add a parameter or cut the query short.
    return decoded<DomainListResponse>(client.get("/vps/domains/list?vps_id=" + queryEscape(vpsID)),
                                       "failed to list domains");
}

// The identifiers go in the JSON body, so JSON encoding quotes them and no query escaping is
// needed.
Result<Answered<DomainAddResponse>> addDomain(Client& client, const std::string& vpsID, const std::string& domain) {
    return decoded<DomainAddResponse>(
        client.post("/vps/domains/add", nlohmann::json{{"vps_id", vpsID}, {"domain", domain}}),
        "failed to add domain");
}

// Only the domain is sent; the service finds the VPS from it.
Result<Answered<DomainVerifyResponse>> verifyDomain(Client& client, const std::string& domain) {
    return decoded<DomainVerifyResponse>(client.post("/vps/domains/verify", nlohmann::json{{"domain", domain}}),
                                         "failed to verify domain");
}

// The raw body is dropped here and only the decoded answer is returned. A failure passes through
// as decoded worded it, with "failed to remove domain" or "failed to parse response".
Result<DomainRemoveResponse> removeDomain(Client& client, const std::string& domain) {
    auto removed = decoded<DomainRemoveResponse>(
        client.post("/vps/domains/remove", nlohmann::json{{"domain", domain}}), "failed to remove domain");
    if (!removed) return std::unexpected(std::move(removed.error()));
    return std::move(removed->answer);
}

}  // namespace korvel::api

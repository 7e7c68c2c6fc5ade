#pragma once

#include <string>

#include "api/client.hpp"
#include "api/domain_records.hpp"
#include "common/error.hpp"

namespace korvel::api {

// The custom-domain add-on of a VPS and the domains attached to it. Each
// call fails with the words of its step ("failed to add domain: ...",
// "failed to parse response: ..."); a refusal with "success" false is an
// answer like any other, left to the caller.

// A decoded answer beside the body it was read from, which --json prints
// as the service sent it.
template <typename Answer>
struct Answered {
    Answer answer;
    std::string body;
};

// Asks for the invoice of the add-on, with the request
// orderCustomDomainRequest describes.
PlannedRequest orderCustomDomainRequest(const std::string& vpsID);
Result<Answered<AddonResponse>> orderCustomDomain(Client& client, const std::string& vpsID);
Result<Answered<DomainListResponse>> listDomains(Client& client, const std::string& vpsID);
// The domain goes as typed; the service is the judge of what it accepts.
Result<Answered<DomainAddResponse>> addDomain(Client& client, const std::string& vpsID, const std::string& domain);
Result<Answered<DomainVerifyResponse>> verifyDomain(Client& client, const std::string& domain);
Result<DomainRemoveResponse> removeDomain(Client& client, const std::string& domain);

}  // namespace korvel::api

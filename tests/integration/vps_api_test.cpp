// The VPS calls of the API layer against the sandbox: what each one sends,
// and to which step a failure is laid, since the commands word the two apart.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "api/vps.hpp"
#include "sandbox_process.hpp"

namespace korvel::api {
namespace {

using nlohmann::json;
using test::SandboxProcess;
using Step = VPSCallFailure::Step;

// What a call's outcome says: nothing when it succeeded, else its step.
template <typename T>
std::optional<Step> stepOf(const VPSCall<T>& outcome) {
    if (outcome) return std::nullopt;
    return outcome.error().step;
}

template <typename Record>
StreamedList<Record> ignored() {
    return {[](Record&&) {}};
}

struct CallCase {
    std::string method;
    std::string path;    // as a fault names it
    std::string target;  // as the sandbox received it
    std::string body;    // empty for none
    std::function<std::optional<Step>(Client&)> call;
};

std::vector<CallCase> calls() {
    return {
        {"GET", "/vps/list", "/vps/list", "", [](Client& c) { return stepOf(listVPS(c)); }},
        {"GET", "/vps/list", "/vps/list", "", [](Client& c) { return stepOf(streamVPSList(c, ignored<VPS>())); }},
        {"GET", "/containers/list", "/containers/list", "",
         [](Client& c) { return stepOf(streamContainerList(c, ignored<Container>())); }},
        {"GET", "/github/deployments", "/github/deployments", "",
         [](Client& c) { return stepOf(streamDeploymentList(c, ignored<Deployment>())); }},
        {"POST", "/vps/order", "/vps/order",
         R"({"bandwidth":40,"cpu":2,"image":"debian:12","name":"web","pay_method":"credits","ram":2048,)"
         R"("region":"ID-BANTEN-02","storage":20})",
         [](Client& c) { return stepOf(orderVPS(c, {"web", 2, 2048, 20, 40, "debian:12", "ID-BANTEN-02"})); }},
        {"POST", "/vps/action", "/vps/action", R"({"action":"stop","id":"id-1"})",
         [](Client& c) { return stepOf(sendVPSAction(c, "id-1", "stop")); }},
        // An identifier is one query value, whatever it holds.
        {"DELETE", "/vps/delete", "/vps/delete?id=a%26b%23c", "",
         [](Client& c) { return stepOf(deleteVPS(c, "a&b#c")); }},
        {"POST", "/vps/upgrade", "/vps/upgrade",
         R"({"bandwidth":100,"pay_method":"credits","ram":8,"storage":100,"vcpu":4,"vps_id":"id-1"})",
         [](Client& c) { return stepOf(upgradeVPS(c, {"id-1", 4, 8, 100, 100})); }},
        {"POST", "/bills/extend-subscription", "/bills/extend-subscription",
         R"({"billing_period":3,"pay_method":"credits","vps_id":"id-1"})",
         [](Client& c) { return stepOf(extendSubscription(c, "id-1", 3)); }},
    };
}

class VPSCalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sandbox_ = std::make_unique<SandboxProcess>(); }
    static void TearDownTestSuite() { sandbox_.reset(); }

    static Client client() {
        Client c;
        c.baseURL = sandbox_->url();
        c.token = sandbox_->token();
        return c;
    }

    // Every request of the call answered with `status` and `body`.
    static std::optional<Step> answeredWith(const CallCase& call, int status, const std::string& body) {
        sandbox_->setFaults(json::array(
            {{{"method", call.method}, {"path", call.path}, {"status", status}, {"body", body}}}));
        sandbox_->clearRequests();
        Client c = client();
        return call.call(c);
    }

    static std::unique_ptr<SandboxProcess> sandbox_;
};

std::unique_ptr<SandboxProcess> VPSCalls::sandbox_;

TEST_F(VPSCalls, SendEachRequestOnceAsTheServiceReadsIt) {
    for (const CallCase& call : calls()) {
        SCOPED_TRACE(call.method + " " + call.target);
        EXPECT_EQ(answeredWith(call, 200, R"({"success":true})"), std::nullopt);
        const json requests = sandbox_->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["method"], call.method);
        EXPECT_EQ(requests[0]["target"], call.target);
        EXPECT_EQ(requests[0]["body"], call.body);
    }
}

TEST_F(VPSCalls, TellAFailedRequestFromAnAnswerThatCannotBeRead) {
    for (const CallCase& call : calls()) {
        SCOPED_TRACE(call.method + " " + call.target);
        EXPECT_EQ(answeredWith(call, 500, R"({"error":"boom"})"), Step::Request);
        EXPECT_EQ(answeredWith(call, 200, R"({"success":"yes","data":"x"})"), Step::Decode);
    }
}

// A list is read as its answer arrives, yet an answer cut short fails as its
// connection did, whether the part that came read well or held a record of
// the wrong type.
TEST_F(VPSCalls, AListCutShortFailsAsItsConnectionDid) {
    for (const std::string body : {R"({"success":true,"data":[{"name":"a"},{"name":"b"},{"name":"c"}]})",
                                   R"({"success":true,"data":[{"name":5},{"name":"b"},{"name":"c"}]})"}) {
        SCOPED_TRACE(body);
        sandbox_->setFaults(
            json::array({{{"path", "/vps/list"}, {"status", 200}, {"body", body}, {"truncate", true}}}));
        Client c = client();
        const auto listed = streamVPSList(c, ignored<VPS>());
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().step, Step::Request);
        EXPECT_NE(listed.error().cause.text().find("connection closed before the whole answer was received"),
                  std::string::npos)
            << listed.error().cause.text();
    }
}

}  // namespace
}  // namespace korvel::api

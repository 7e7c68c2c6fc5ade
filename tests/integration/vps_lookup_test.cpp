// The one rule by which commands find a VPS from a typed name, run against
// the sandbox holding a scripted server list.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "cli/vps_lookup.hpp"
#include "console_capture.hpp"
#include "sandbox_process.hpp"

namespace korvel::cli {
namespace {

using nlohmann::json;
using test::SandboxProcess;
using Step = VPSLookupFailure::Step;

// Checks the rule by which commands find a VPS from typed text, against one sandbox process shared
// by the whole suite. Before each test, SetUp clears faults, loads the scripted server list as
// sandbox state and empties the request log. Tests call resolveVPSName, findVPSByName and
// lookupVPS with the same text, then compare the match or the error wording with a table of cases.
// answerListWith makes the sandbox answer GET /vps/list with a chosen status and body, which
// produces both request and decode failures. server builds one record and leaves out display_name
// when none is given.
json server(const std::string& id, const std::string& name, std::optional<std::string> displayName) {
    json vps = {{"id", id}, {"name", name}, {"status", "RUNNING"}};
    if (displayName) vps["display_name"] = *displayName;
    return vps;
}

// Order matters: several rules are about which of two candidates comes
// first in the service's answer.
json scriptedServers() {
    // id-2 and id-3 share the display name web, and id-4's display name equals id-5's name. id-7
    // puts quotes, percent signs, braces and non-ASCII text in both fields.
    return json::array({
        server("id-1", "vps-123", "MyVM"),
        server("id-2", "web-a", "web"),
        server("id-3", "web-b", "web"),
        server("id-4", "shared", "Alpha"),
        server("id-5", "Alpha", "Beta"),
        server("id-6", "no-display", std::nullopt),
        server("id-7", "a b \"q\" 100% {} %s", "Kafé Menü ☕"),
    });
}

class VPSLookup : public ::testing::Test {
protected:
    // The sandbox is static so every test in the suite shares one process; teardown releases it.
    static void SetUpTestSuite() { sandbox_ = std::make_unique<SandboxProcess>(); }
    static void TearDownTestSuite() { sandbox_.reset(); }

    // This runs before each test, so faults or an emptied list left by an earlier test never reach
    // the next one.
    void SetUp() override {
        sandbox_->clearFaults();
        sandbox_->setState(json{{"vps", scriptedServers()}});
        sandbox_->clearRequests();
    }

    // Builds a fresh client aimed at the running sandbox with its token, so no test carries client
    // state into another.
    static api::Client client() {
        api::Client c;
        c.baseURL = sandbox_->url();
        c.token = sandbox_->token();
        return c;
    }

    // Only GET /vps/list is faulted, and the fault holds for every lookup in the test until the
    // next SetUp clears it.
    static void answerListWith(int status, const std::string& body) {
        sandbox_->setFaults(json::array({{{"method", "GET"}, {"path", "/vps/list"}, {"status", status}, {"body", body}}}));
    }

    static std::unique_ptr<SandboxProcess> sandbox_;
};

std::unique_ptr<SandboxProcess> VPSLookup::sandbox_;

struct MatchCase {
    std::string typed;
    std::string id;           // empty: not found
    std::string displayName;  // what commands show for the match
};

TEST_F(VPSLookup, MatchesNameOrDisplayNameExactlyAndTheFirstRecordWins) {
    const std::vector<MatchCase> cases = {
        {"MyVM", "id-1", "MyVM"},
        {"vps-123", "id-1", "MyVM"},
        {"myvm", "", ""},
        {"MYVM", "", ""},
        {" MyVM", "", ""},
        {"MyVM ", "", ""},
        {"web", "id-2", "web"},    // two display names "web": the first in the list
        {"web-b", "id-3", "web"},
        {"Alpha", "id-4", "Alpha"},  // an earlier display name beats a later name
        {"Beta", "id-5", "Beta"},
        {"no-display", "id-6", "no-display"},  // no display name: the name is shown
        {"", "id-6", "no-display"},            // empty typed name: first record with an empty field
        {"id-1", "", ""},                      // the identifier is never compared
        {"a b \"q\" 100% {} %s", "id-7", "Kafé Menü ☕"},
        {"Kafé Menü ☕", "id-7", "Kafé Menü ☕"},
        {"Kafe\xCC\x81 Menü ☕", "", ""},  // same text decomposed: no normalisation
        {"\xFF\xFE", "", ""},
        {std::string(10000, 'x'), "", ""},
    };
    api::Client c = client();
    for (const auto& tc : cases) {
        // The trace shows only the size and first 40 bytes, so the 10000-byte case stays readable.
        SCOPED_TRACE("typed name of " + std::to_string(tc.typed.size()) + " bytes: " + tc.typed.substr(0, 40));
        auto resolved = resolveVPSName(c, tc.typed);
        auto record = findVPSByName(c, tc.typed);
        // A miss must give the same not-found text from both wrappers, and lookupVPS must report
        // NotFound rather than a request or decode step.
        if (tc.id.empty()) {
            ASSERT_FALSE(resolved);
            EXPECT_EQ(resolved.error().text(), "VPS '" + tc.typed + "' not found");
            ASSERT_FALSE(record);
            EXPECT_EQ(record.error().text(), "VPS '" + tc.typed + "' not found");
            auto raw = lookupVPS(c, tc.typed);
            ASSERT_FALSE(raw);
            EXPECT_EQ(raw.error().step, Step::NotFound);
        } else {
            ASSERT_TRUE(resolved) << resolved.error().text();
            EXPECT_EQ(resolved->id, tc.id);
            EXPECT_EQ(resolved->displayName, tc.displayName);
            ASSERT_TRUE(record) << record.error().text();
            EXPECT_EQ(record->id, tc.id);
            // For id-6, which has no display name, displayNameOf must give the name no-display.
            EXPECT_EQ(displayNameOf(*record), tc.displayName);
        }
    }
}

TEST_F(VPSLookup, EmptyListFindsNothingNotEvenTheEmptyName) {
    sandbox_->setState(json{{"vps", json::array()}});
    api::Client c = client();
    // Even the empty text misses here. Against the scripted list it matched id-6, whose display
    // name is absent.
    for (const std::string typed : {"MyVM", ""}) {
        auto resolved = resolveVPSName(c, typed);
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().text(), "VPS '" + typed + "' not found");
    }
}

TEST_F(VPSLookup, OneRequestForTheWholeListAndNothingPrinted) {
    test::ConsoleCapture console;
    api::Client c = client();
    ASSERT_TRUE(resolveVPSName(c, "MyVM"));
    ASSERT_FALSE(findVPSByName(c, "ghost"));
    const json requests = sandbox_->requests();
    // Two calls make exactly two requests, so each lookup fetches the whole list again and the
    // client keeps nothing between calls.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request["method"], "GET");
        EXPECT_EQ(request["target"], "/vps/list");
        EXPECT_EQ(request["body"], "");
    }
    // Lookups must print nothing, found or not, so each command can word the outcome itself.
    EXPECT_EQ(console.out(), "");
    EXPECT_EQ(console.err(), "");
}

TEST_F(VPSLookup, AnswerSayingNoSuccessIsStillSearched) {
    // The success flag is false, but the data array is still searched, so x-1 is found.
    answerListWith(200, R"({"success":false,"data":[{"id":"x-1","name":"kept"}]})");
    api::Client c = client();
    auto resolved = resolveVPSName(c, "kept");
    ASSERT_TRUE(resolved) << resolved.error().text();
    EXPECT_EQ(resolved->id, "x-1");
}

struct FailureCase {
    const char* what;
    int status;
    std::string body;
    Step step;
    std::string causeText;  // the lower layer's exact text
};

TEST_F(VPSLookup, FailuresAreWordedByEachCaller) {
    // Cases with an empty causeText only require some non-empty cause, since the decoder's wording
    // for those bodies is not pinned down.
    const std::vector<FailureCase> cases = {
        {"server error with text", 500, R"({"success":false,"error":"database down"})", Step::Request,
         "database down"},
        {"expired login", 401, R"({"error":"ignored"})", Step::Request,
         "Authentication expired. Run 'korvel auth' to re-login"},
        {"server error without text", 502, "<html>bad gateway</html>", Step::Request, "API error: 502"},
        {"not JSON", 200, "<html>maintenance</html>", Step::Decode, ""},
        {"empty body", 200, "", Step::Decode, "unexpected end of JSON input"},
        {"list of the wrong type", 200, R"({"success":true,"data":{"id":"x"}})", Step::Decode, ""},
        {"name of the wrong type", 200, R"({"success":true,"data":[{"id":"x","name":7}]})", Step::Decode, ""},
    };
    api::Client c = client();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        answerListWith(tc.status, tc.body);
        auto raw = lookupVPS(c, "MyVM");
        ASSERT_FALSE(raw);
        EXPECT_EQ(raw.error().step, tc.step);
        const std::string cause = raw.error().cause.text();
        EXPECT_FALSE(cause.empty());
        if (!tc.causeText.empty()) {
            EXPECT_EQ(cause, tc.causeText);
        }

        auto resolved = resolveVPSName(c, "MyVM");
        auto record = findVPSByName(c, "MyVM");
        ASSERT_FALSE(resolved);
        ASSERT_FALSE(record);
        // The wrappers word a request failure differently (services versus VPS list) but share the
        // parse wording, and both append the cause unchanged.
        if (tc.step == Step::Request) {
            EXPECT_EQ(resolved.error().text(), "failed to fetch services: " + cause);
            EXPECT_EQ(record.error().text(), "failed to fetch VPS list: " + cause);
        } else {
            EXPECT_EQ(resolved.error().text(), "failed to parse response: " + cause);
            EXPECT_EQ(record.error().text(), "failed to parse response: " + cause);
        }
    }
}

TEST_F(VPSLookup, LostConnectionIsAFetchFailure) {
    // A lost connection must be worded as a fetch failure, like an error status, and never as a
    // parse failure.
    sandbox_->setFaults(json::array({{{"method", "GET"}, {"path", "/vps/list"}, {"drop", true}}}));
    api::Client c = client();
    auto resolved = resolveVPSName(c, "MyVM");
    ASSERT_FALSE(resolved);
    EXPECT_TRUE(resolved.error().text().starts_with("failed to fetch services: ")) << resolved.error().text();
}

}  // namespace
}  // namespace korvel::cli

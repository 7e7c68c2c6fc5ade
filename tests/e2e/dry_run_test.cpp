// --dry-run on every command that spends or bills: the real binary against
// the sandbox shows the request it would send, asks nothing, and sends no
// POST (its look-ups still go out).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using nlohmann::json;
using korvel::test::RunResult;

constexpr const char* kWebProdID = "3f2a9c1e-5b7d-4e8a-9c21-0d6b7e4f1a01";
constexpr const char* kDbStagingID = "8b1d4f60-2c3e-4a7b-b5d9-6e0f1c2a3b02";

struct DryRunCase {
    std::vector<std::string> args;
    std::string path;
    json body;
    std::vector<std::string> lookups;  // the requests the command still makes
};

std::vector<DryRunCase> cases() {
    const std::vector<std::string> vpsLookup{"GET /vps/list"};
    return {
        {{"service", "create", "--name", "dry-box", "--cpu", "2", "--dry-run"},
         "/vps/order",
         {{"bandwidth", 20}, {"cpu", 2}, {"image", "ubuntu"}, {"name", "dry-box"}, {"pay_method", "credits"},
          {"ram", 512}, {"region", "ID-BANTEN-02"}, {"storage", 5}},
         {}},
        {{"service", "upgrade", "web-prod", "--dry-run", "--cpu", "4"},
         "/vps/upgrade",
         {{"bandwidth", 40}, {"pay_method", "credits"}, {"ram", 2}, {"storage", 20}, {"vcpu", 4},
          {"vps_id", kWebProdID}},
         vpsLookup},
        {{"service", "extend", "web-prod", "--months", "3", "--dry-run"},
         "/bills/extend-subscription",
         {{"billing_period", 3}, {"pay_method", "credits"}, {"vps_id", kWebProdID}},
         vpsLookup},
        {{"credit", "add", "100", "--dry-run"}, "/credits/topup", {{"amount", 100000}}, {}},
        {{"credits", "100", "--dry-run"}, "/credits/topup", {{"amount", 100000}}, {}},
        {{"domain", "enable", "--dry-run", "db-staging"},
         "/vps/addon/custom-domain",
         {{"vps_id", kDbStagingID}},
         vpsLookup},
    };
}

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) text += " " + arg;
    return text;
}

class DryRun : public korvel::test::SandboxSuite<DryRun> {
protected:
    void SetUp() override {
        logIn();
        sandbox_->clearRequests();
    }
};

TEST_F(DryRun, ShowsTheRequestAndSendsNoPost) {
    for (const DryRunCase& c : cases()) {
        sandbox_->clearRequests();
        // No --yes and no answer on standard input: a question would be
        // answered "no" and the request line never shown.
        const RunResult r = korvel(c.args);
        ASSERT_EQ(r.status, 0) << shown(c.args) << "\n" << r.err;
        EXPECT_EQ(r.out.find("[y/N]"), std::string::npos) << shown(c.args) << r.out;
        const std::string head = "Would send: POST " + c.path + "\n";
        const std::size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << shown(c.args) << r.out;
        // The body is the last thing printed, indented by two blanks.
        const std::string body = r.out.substr(at + head.size());
        EXPECT_EQ(json::parse(body), c.body) << shown(c.args) << body;
        EXPECT_EQ(body, c.body.dump(2) + "\n") << shown(c.args);
        EXPECT_EQ((r.out + r.err).find(sandbox_->token()), std::string::npos) << shown(c.args);
        EXPECT_EQ(received(), c.lookups) << shown(c.args);
    }
}

// An order and a top-up look nothing up before they send, so their dry run
// needs no login and reaches no service.
TEST_F(DryRun, WithoutALookUpNoLoginIsNeeded) {
    const korvel::test::TempDir stranger;
    const std::vector<std::string> runs[] = {{"service", "create", "-n", "x", "--dry-run"},
                                             {"credit", "add", "50", "--dry-run"}};
    for (const auto& args : runs) {
        const RunResult r = korvel(args, std::nullopt, stranger.path());
        EXPECT_EQ(r.status, 0) << shown(args) << "\n" << r.err;
        EXPECT_NE(r.out.find("Would send: POST /"), std::string::npos) << shown(args) << r.out;
    }
    EXPECT_EQ(received(), std::vector<std::string>{});
}

TEST_F(DryRun, UnderOutputJsonTheRequestIsTheOneDocument) {
    const std::vector<std::string> enable{"domain", "enable", "db-staging", "--dry-run"};
    std::vector<std::string> args{"-o", "json", "--color", "never"};
    args.insert(args.end(), enable.begin(), enable.end());
    const RunResult r = korvel(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // parse() refuses anything after the one document.
    const json document = json::parse(r.out);
    EXPECT_EQ(document, (json{{"dry_run", true},
                              {"method", "POST"},
                              {"path", "/vps/addon/custom-domain"},
                              {"body", {{"vps_id", kDbStagingID}}}}));
    EXPECT_TRUE(r.out.starts_with("{\n  \"dry_run\": true,\n")) << r.out;
    EXPECT_NE(r.err.find("Would send: POST /vps/addon/custom-domain\n"), std::string::npos) << r.err;
    EXPECT_EQ(received(), std::vector<std::string>{"GET /vps/list"});

    // The legacy --json has no answer of the service to print: the same text
    // as without it.
    std::vector<std::string> legacyArgs{"--json", "--color", "never"};
    legacyArgs.insert(legacyArgs.end(), enable.begin(), enable.end());
    std::vector<std::string> plainArgs{"--color", "never"};
    plainArgs.insert(plainArgs.end(), enable.begin(), enable.end());
    const RunResult legacy = korvel(legacyArgs);
    const RunResult plain = korvel(plainArgs);
    EXPECT_EQ(legacy.status, 0) << legacy.err;
    EXPECT_EQ(legacy.out, plain.out);
    EXPECT_NE(plain.out.find("Would send: POST /vps/addon/custom-domain\n"), std::string::npos) << plain.out;
}

}  // namespace

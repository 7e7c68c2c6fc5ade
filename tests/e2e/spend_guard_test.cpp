// The guard on spending: a profile's max_spend, or --max-spend for one
// command, refuses an order or payment whose estimate is above it, before
// the question and before anything is sent.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using korvel::test::RunResult;

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) text += " " + arg;
    return text;
}

class SpendGuard : public korvel::test::SandboxSuite<SpendGuard> {
protected:
    void SetUp() override {
        logIn();
        ASSERT_EQ(korvel({"profile", "add", "capped"}).status, 0);
        ASSERT_EQ(korvel({"profile", "set", "capped", "max_spend", "30000"}).status, 0);
        ASSERT_EQ(korvel({"--profile", "capped", "auth", "--with-token"}, sandbox_->token() + "\n").status, 0);
        sandbox_->clearRequests();
    }

    std::size_t posts() const {
        std::size_t count = 0;
        for (const auto& request : sandbox_->requests()) count += request["method"] == "POST";
        return count;
    }
};

// Estimates: create 2 vCPU/512 MB/5 GB is Rp 50.000 a month, web-prod from
// 2 to 4 vCPU costs Rp 40.000 more a month, and 12 months of it Rp 1.080.000.
TEST_F(SpendGuard, AnEstimateAboveTheLimitIsRefusedBeforeAnythingIsSent) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--profile", "capped", "service", "create", "--name", "big", "--cpu", "2", "--yes"},
         "estimate Rp 50.000 is above this profile's limit of Rp 30.000; raise max_spend or pass --max-spend N"},
        {{"--profile", "capped", "service", "upgrade", "web-prod", "--cpu", "4", "--yes"},
         "estimate Rp 40.000 is above this profile's limit of Rp 30.000; raise max_spend or pass --max-spend N"},
        {{"service", "extend", "web-prod", "--months", "12", "--max-spend", "1000000", "--yes"},
         "estimate Rp 1.080.000 is above the limit of Rp 1.000.000 given with --max-spend"},
        // A dry run says what the real run would meet.
        {{"--profile", "capped", "service", "extend", "web-prod", "--dry-run"},
         "estimate Rp 90.000 is above this profile's limit of Rp 30.000; raise max_spend or pass --max-spend N"},
    };
    for (const auto& c : cases) {
        sandbox_->clearRequests();
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.status, 1) << shown(c.args);
        EXPECT_NE(r.err.find(c.error + "\n"), std::string::npos) << shown(c.args) << "\n" << r.err;
        EXPECT_EQ(r.out.find("[y/N]"), std::string::npos) << shown(c.args);
        EXPECT_EQ(posts(), 0u) << shown(c.args);
    }
}

TEST_F(SpendGuard, MaxSpendRaisesTheProfilesLimitForOneCommand) {
    const RunResult raised =
        korvel({"--profile", "capped", "service", "upgrade", "web-prod", "--cpu", "4", "--max-spend", "50000", "--yes"});
    EXPECT_EQ(raised.status, 0) << raised.err;
    EXPECT_EQ(posts(), 1u);
    // At the limit and without one, nothing is in the way.
    ASSERT_EQ(korvel({"profile", "set", "capped", "max_spend", "35000"}).status, 0);
    sandbox_->clearRequests();
    const RunResult under = korvel({"--profile", "capped", "service", "extend", "db-staging", "--months", "1",
                                    "--dry-run"});
    EXPECT_EQ(under.status, 0) << under.err;
    ASSERT_EQ(korvel({"profile", "unset", "capped", "max_spend"}).status, 0);
    const RunResult unlimited = korvel({"--profile", "capped", "service", "extend", "web-prod", "--months", "12",
                                        "--dry-run"});
    EXPECT_EQ(unlimited.status, 0) << unlimited.err;
}

}  // namespace

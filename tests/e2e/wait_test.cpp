// --wait on start, stop, service create and service upgrade: the real
// binary against the sandbox, whose state changes are made to take time,
// end in ERROR or make the VPS vanish. Every wait here is bounded by a
// short --timeout or ends at the first poll.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/records.hpp"
#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "pty_process.hpp"
#include "sandbox_process.hpp"

namespace {

using namespace korvel::test::ansi;
using nlohmann::json;
using korvel::test::ErrorStream;
using korvel::test::PtyProcess;
using korvel::test::RunResult;

constexpr const char* webID = "3f2a9c1e-web";
constexpr const char* dbID = "8b1d4f60-db";

json server(const char* id, const char* name, const char* displayName, const char* status) {
    return {{"id", id},       {"name", name}, {"display_name", displayName}, {"status", status},
            {"vcpu", 2},      {"ram", 2048},  {"storage", 20},               {"bandwidth", 40},
            {"price", 90000}, {"expired_at", "2027-01-15T00:00:00Z"}};
}

json scriptedAccount(std::int64_t balance = 500000) {
    return {{"account", {{"id", 1}, {"email", "demo@korvel.test"}, {"balance", balance}}},
            {"vps", json::array({server(webID, "web-prod", "Web Production", "RUNNING"),
                                 server(dbID, "db-staging", "", "STOPPED"),
                                 server("9c0e-frozen", "frozen", "", "SUSPENDED")})}};
}

const std::string startedDB = kInfoMark + "Starting db-staging...\n" + kOkMark + "VPS start command sent successfully\n";

class WaitForState : public korvel::test::SandboxSuite<WaitForState> {
protected:
    void SetUp() override {
        sandbox_->clearFaults();
        sandbox_->setState(scriptedAccount());
        timing(0);
        sandbox_->clearRequests();
        logIn();
    }

    // How long starts, stops, upgrades and new orders take from now on.
    static void timing(int milliseconds) {
        sandbox_->control("/__sandbox/timing", {{"transition_ms", milliseconds}, {"provisioning_ms", milliseconds}});
    }

    static void endNextChangeIn(const std::string& name, const std::string& end) {
        sandbox_->control("/__sandbox/outcome", {{"name", name}, {"ends_in", end}});
    }

    static int listRequests() {
        int count = 0;
        for (const auto& request : sandbox_->requests()) count += request["target"] == "/vps/list";
        return count;
    }

    // The record as the service now holds it, as korvel prints it.
    static std::string printedRecord(const std::string& id) {
        const json state = sandbox_->state();
        for (const auto& vps : state["vps"]) {
            if (vps["id"] != id) continue;
            const json answer = {{"data", json::array({vps})}};
            const auto list = korvel::api::decode<korvel::api::VPSListResponse>(answer.dump());
            return korvel::api::encode(list->data.at(0), true);
        }
        ADD_FAILURE() << "no VPS " << id;
        return "";
    }
};

TEST_F(WaitForState, StartAndStopEndWithTheVPSInItsNewState) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"start", "db-staging", "--wait"}, startedDB + kOkMark + "db-staging is RUNNING\n"},
        {{"stop", "--wait", "web-prod"},
         kInfoMark + "Stoping Web Production...\n" + kOkMark + "VPS stop command sent successfully\n" + kOkMark +
             "Web Production is STOPPED\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(WaitForState, PollsWhileTheVPSIsStartingAndDrawsNothingOnAPipe) {
    timing(1500);
    const RunResult r = korvel({"start", "db-staging", "--wait", "--timeout", "1m"});
    EXPECT_EQ(r.out, startedDB + kOkMark + "db-staging is RUNNING\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The lookup, then at least a poll that saw STARTING and one that saw
    // RUNNING (more on a machine slow enough to miss the first).
    EXPECT_GE(listRequests(), 3);
}

TEST_F(WaitForState, TimesOutNamingTheStateTheVPSIsStillIn) {
    timing(60000);
    const RunResult r = korvel({"start", "db-staging", "--wait", "--timeout", "1s"});
    EXPECT_EQ(r.out, startedDB);
    EXPECT_EQ(r.err, "timed out after 1s waiting for VPS 'db-staging' to be RUNNING: it is still STARTING\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(WaitForState, AFailedStateOrAVanishedVPSEndsTheWaitAtOnce) {
    const struct {
        std::string end;
        std::string error;
    } cases[] = {
        {"ERROR", "VPS 'db-staging' entered ERROR instead of becoming RUNNING\n"},
        {"FAILED", "VPS 'db-staging' entered FAILED instead of becoming RUNNING\n"},
        {"vanish", "VPS 'db-staging' disappeared from the service list while waiting for it to be RUNNING\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        SetUp();
        endNextChangeIn("db-staging", c.end);
        // A wait that did not end at once would run into the timeout's message.
        const RunResult r = korvel({"start", "db-staging", "--wait", "--timeout", "1m"});
        EXPECT_EQ(r.out, startedDB);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(listRequests(), 2);
    }
}

TEST_F(WaitForState, JSONPrintsTheAnswerThenTheFinalRecordAndQuietOnlyErrors) {
    const RunResult json = korvel({"start", "db-staging", "--wait", "--json"});
    EXPECT_EQ(json.out, kInfoMark + "Starting db-staging...\n" +
                            R"({"success":true,"message":"VPS start initiated"})" + "\n" +
                            printedRecord(dbID) + "\n");
    EXPECT_NE(json.out.find(R"("status": "RUNNING")"), std::string::npos);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.status, 0);

    const RunResult quiet = korvel({"stop", "db-staging", "--wait", "--quiet"});
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 0);

    endNextChangeIn("db-staging", "ERROR");
    const RunResult failed = korvel({"start", "db-staging", "--wait", "-q"});
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "VPS 'db-staging' entered ERROR instead of becoming RUNNING\n");
    EXPECT_EQ(failed.status, 1);
}

TEST_F(WaitForState, ARefusedChangeIsLookedAtOnceNotWaitedFor) {
    // Already there: the refusal is shown, and so is the state reached.
    const RunResult running = korvel({"start", "web-prod", "--wait"});
    EXPECT_EQ(running.out, kInfoMark + "Starting Web Production...\n" + kOkMark + "Web Production is RUNNING\n");
    EXPECT_EQ(running.err, kErrorMark + "Failed: VPS is already running\n");
    EXPECT_EQ(running.status, 0);

    const RunResult frozen = korvel({"start", "frozen", "--wait"});
    EXPECT_EQ(frozen.out, kInfoMark + "Starting frozen...\n");
    EXPECT_EQ(frozen.err, kErrorMark + "Failed: VPS is suspended. Extend the subscription to resume it\n" +
                              "VPS 'frozen' is SUSPENDED, not RUNNING, and the service refused the change\n");
    EXPECT_EQ(frozen.status, 1);
}

TEST_F(WaitForState, ABadTimeoutIsAUsageErrorNamingTheValue) {
    const RunResult r = korvel({"start", "db-staging", "--wait", "--timeout", "5"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kErrorMark + "Invalid --timeout value '5': use a duration like 90s, 2m or 1h\n" +
                         "invalid timeout: 5\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(sandbox_->requests().empty());
}

TEST_F(WaitForState, CreateWaitsForTheNewVPSByItsName) {
    const RunResult r = korvel({"--yes", "service", "create", "--name", "new-box", "--wait"});
    const std::string tail = kInfoMark + "VPS will be ready shortly. Check status with 'korvel service info new-box'\n" +
                             kOkMark + "new-box is RUNNING\n";
    EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The order's answer names no VPS, so the new one is found by its name:
// a VPS that bore that name before the order (here a display name) is
// passed over, however it is doing.
TEST_F(WaitForState, CreateFollowsTheNewVPSNotANamesakeListedBefore) {
    endNextChangeIn("Web Production", "ERROR");
    const RunResult r = korvel({"--yes", "service", "create", "--name", "Web Production", "--wait", "--timeout", "1m"});
    EXPECT_EQ(r.err, "VPS 'Web Production' entered ERROR instead of becoming RUNNING\n");
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> sent;
    for (const auto& request : sandbox_->requests()) sent.push_back(request["target"].get<std::string>());
    EXPECT_EQ(sent, (std::vector<std::string>{"/vps/list", "/vps/order", "/vps/list"}));

    // Without a list to compare with, nothing is ordered.
    sandbox_->setState(scriptedAccount());
    sandbox_->clearRequests();
    sandbox_->setFaults(json::array({{{"method", "GET"}, {"path", "/vps/list"}, {"status", 503}}}));
    const RunResult blind = korvel({"--yes", "service", "create", "--name", "new-box", "--wait"});
    EXPECT_TRUE(blind.err.starts_with("failed to fetch services: ")) << blind.err;
    EXPECT_EQ(blind.status, 1);
    EXPECT_EQ(sandbox_->state()["vps"].size(), 3u);
}

// Once seen, the new VPS is followed by its identifier: a namesake that
// turns up RUNNING later ends nothing, whether the new one is still being
// created or gone.
TEST_F(WaitForState, CreateKeepsToTheNewVPSWhenANamesakeAppearsLater) {
    const struct {
        bool newOneStays;
        std::string error;
    } cases[] = {
        {true, "timed out after 3s waiting for VPS 'new-box' to be RUNNING: it is still CREATING\n"},
        {false, "VPS 'new-box' disappeared from the service list while waiting for it to be RUNNING\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newOneStays);
        SetUp();
        timing(60000);
        PtyProcess creating(KORVEL_BINARY, {"--yes", "service", "create", "--name", "new-box", "--wait", "--timeout",
                                            "3s"},
                            environment());
        // Until korvel has polled once after its order, bounded.
        bool polled = false;
        for (int i = 0; i < 500 && !polled; ++i) {
            bool ordered = false;
            for (const auto& request : sandbox_->requests()) {
                if (request["target"] == "/vps/order") ordered = true;
                else if (ordered && request["target"] == "/vps/list") polled = true;
            }
            if (!polled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(polled);
        json state = sandbox_->state();
        json& list = state["vps"];
        ASSERT_EQ(list.back()["name"], "new-box");
        if (!c.newOneStays) list.erase(list.size() - 1);
        list.insert(list.begin(), server("5e5e-namesake", "other-box", "new-box", "RUNNING"));
        // The new one's creation ends here: it stays CREATING.
        sandbox_->setState(state);
        ASSERT_EQ(creating.wait(std::chrono::seconds(20)), 1) << creating.output();
        EXPECT_EQ(creating.errors(), c.error);
    }
}

TEST_F(WaitForState, AnOrderAwaitingPaymentIsNotWaitedFor) {
    sandbox_->setState(scriptedAccount(0));
    const RunResult r = korvel({"--yes", "service", "create", "--name", "new-box", "--wait"});
    EXPECT_NE(r.out.find("Invoice created!"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "not waiting for VPS 'new-box': it is created once the invoice is paid\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(WaitForState, UpgradeWaitsUntilTheVPSRunsAgain) {
    timing(1000);
    const RunResult r = korvel({"--yes", "service", "upgrade", "web-prod", "--cpu", "4", "--wait", "--timeout", "30s"});
    const std::string tail = kOkMark + "VPS upgraded successfully!\n" + "  Amount paid: Rp 40.000 (from credits)\n\n" +
                             kOkMark + "Web Production is RUNNING\n";
    EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// On a terminal the spinner turns on standard error with the elapsed time
// and the current state, and is erased before the final line.
TEST_F(WaitForState, SpinnerOnATerminalOnly) {
    // Long enough that even a slow first poll still finds it STARTING.
    timing(2500);
    PtyProcess terminal(KORVEL_BINARY, {"start", "db-staging", "--wait"}, environment(), 30, 100,
                        ErrorStream::Terminal);
    ASSERT_EQ(terminal.wait(std::chrono::seconds(20)), 0) << terminal.output();
    const std::string shown = terminal.output();
    EXPECT_NE(shown.find(kEraseLine + "| Waiting for db-staging to be RUNNING... 0s (STARTING)"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Waiting for db-staging to be RUNNING... 1s (STARTING)"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("(STARTING)" + kEraseLine + kOkMark + "db-staging is RUNNING\r\n")) << shown;

    // Standard output on the terminal, standard error a pipe: no spinner.
    timing(1500);
    sandbox_->setState(scriptedAccount());
    PtyProcess piped(KORVEL_BINARY, {"start", "db-staging", "--wait"}, environment());
    ASSERT_EQ(piped.wait(std::chrono::seconds(20)), 0) << piped.output();
    EXPECT_EQ(piped.errors(), "");
    EXPECT_EQ(piped.output().find("Waiting"), std::string::npos) << piped.output();

    // --quiet: nothing at all.
    sandbox_->setState(scriptedAccount());
    PtyProcess quiet(KORVEL_BINARY, {"start", "db-staging", "--wait", "--quiet"}, environment(), 30, 100,
                     ErrorStream::Terminal);
    ASSERT_EQ(quiet.wait(std::chrono::seconds(20)), 0) << quiet.output();
    EXPECT_EQ(quiet.output(), "");
}

}  // namespace

// start, stop and delete: the real binary against the sandbox, comparing
// the exact bytes on both streams, the exit status, what was sent and what
// the service holds afterwards.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/records.hpp"
#include "common/text.hpp"
#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using namespace korvel::test::ansi;
using nlohmann::json;
using korvel::test::RunResult;
using korvel::test::TempDir;

// The prompt has no trailing newline, so in expected output whatever the command prints next
// follows directly after ": ".
const std::string question = "Are you sure you want to delete this VPS? [y/N]: ";

constexpr const char* webID = "3f2a9c1e-web";
// An identifier that would add a query parameter if it went in unescaped.
constexpr const char* oddID = "odd&id=3f2a9c1e-web#x";
// Quotes, a percent sign, braces and a "%s" in one name show that names are matched and printed as
// literal text, never used as a format.
const std::string quotedName = "my \"quoted\" vm 100% {} %s";

// The six servers each test starts from. They cover a display name that is set, empty (db-staging)
// or absent; a status in upper case, lower case ("running") and mixed case ("Suspended"); and an
// identifier full of query syntax.
json scriptedServers() {
    return json::array({
        {{"id", webID}, {"name", "web-prod"}, {"display_name", "Web Production"}, {"status", "RUNNING"}},
        {{"id", "8b1d4f60-db"}, {"name", "db-staging"}, {"display_name", ""}, {"status", "STOPPED"}},
        {{"id", oddID}, {"name", "odd"}, {"display_name", "Odd One"}, {"status", "RUNNING"}},
        {{"id", "q-1"}, {"name", quotedName}, {"status", "STOPPED"}},
        {{"id", "lc-1"}, {"name", "lower"}, {"status", "running"}},
        {{"id", "sus-1"}, {"name", "frozen"}, {"status", "Suspended"}},
    });
}

// korvel, logIn, received and the static sandbox_ come from SandboxSuite. Because sandbox_ is
// static, the helpers below can be static and be called between cases inside one test.
class VMCommands : public korvel::test::SandboxSuite<VMCommands> {
protected:
    // The service is reset before logIn, so every test starts from the scripted servers with no
    // faults left by an earlier test.
    void SetUp() override {
        resetService();
        logIn();
    }

    // The order matters. Faults are cleared before the state is set. The request log is cleared
    // last, so received() shows only what the command under test sent. Loops whose cases delete
    // web-prod call this between cases.
    static void resetService() {
        sandbox_->clearFaults();
        sandbox_->setState(json{{"vps", scriptedServers()}});
        sandbox_->clearRequests();
    }

    // Installs one rule: any request with this method and path gets this status and this exact
    // body in place of the sandbox's normal answer. Tests use it to feed refusals, errors and
    // non-JSON text.
    static void fault(const std::string& method, const std::string& path, int status, const std::string& body) {
        sandbox_->setFaults(json::array({{{"method", method}, {"path", path}, {"status", status}, {"body", body}}}));
    }

    // The status the service now holds for a server, or nullopt once it is gone.
    static std::optional<std::string> statusOf(const std::string& id) {
        // An entry without a "status" key reads as an empty string, so only a missing entry gives
        // nullopt.
        const json state = sandbox_->state();
        for (const auto& vps : state["vps"]) {
            if (vps["id"] == id) return vps.value("status", "");
        }
        return std::nullopt;
    }
};

// received() lists entries as "METHOD target". This is the log of a command that ended right after
// fetching the list it uses to turn a name into an identifier.
const std::vector<std::string> lookupOnly = {"GET /vps/list"};

// shownName is the display name when there is one. For example, "delete web-prod" warns about
// 'web-prod', the name as typed, but then reports deleting 'Web Production'.
std::string deletedOutput(const std::string& shownName) {
    return kInfoMark + "Deleting " + shownName + "...\n" + kOkMark + "VPS '" + shownName + "' deleted successfully\n";
}

std::string deleteQuestion(const std::string& typedName) {
    return kWarnMark + "This will permanently delete '" + typedName + "' and all its data!\n" + question;
}

// Stop takes two requests. It first GETs the list to resolve "web-prod" to its identifier, then
// POSTs the action with that identifier in a JSON body, compared byte for byte including key
// order.
TEST_F(VMCommands, StopSendsTheActionAndTheServerIsStoppedAfterwards) {
    const RunResult r = korvel({"stop", "web-prod"});
    EXPECT_EQ(r.out, kInfoMark + "Stoping Web Production...\n" + kOkMark + "VPS stop command sent successfully\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(statusOf(webID), "STOPPED");

    const json requests = sandbox_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["target"], "/vps/list");
    EXPECT_EQ(requests[1]["method"], "POST");
    EXPECT_EQ(requests[1]["target"], "/vps/action");
    EXPECT_EQ(requests[1]["body"], R"({"action":"stop","id":"3f2a9c1e-web"})");
    EXPECT_EQ(requests[1]["headers"]["Authorization"], "Bearer [VALID]");
}

// db-staging's display_name is empty, so the progress line falls back to the name.
TEST_F(VMCommands, StartFindsByNameAndShowsTheNameWhenThereIsNoDisplayName) {
    const RunResult r = korvel({"start", "db-staging"});
    EXPECT_EQ(r.out, kInfoMark + "Starting db-staging...\n" + kOkMark + "VPS start command sent successfully\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(statusOf("8b1d4f60-db"), "RUNNING");
    EXPECT_EQ(sandbox_->requests()[1]["body"], R"({"action":"start","id":"8b1d4f60-db"})");
}

TEST_F(VMCommands, OddCharactersInANameAreMatchedAndShownLiterally) {
    const RunResult r = korvel({"start", quotedName});
    EXPECT_EQ(r.out, kInfoMark + "Starting " + quotedName + "...\n" + kOkMark + "VPS start command sent successfully\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(statusOf("q-1"), "RUNNING");
}

// A help flag anywhere after the command prints the same text as "help stop", ignores the trailing
// "extra" and sends nothing, not even the lookup.
TEST_F(VMCommands, AHelpFlagAfterTheNameShowsTheHelpAndChangesNothing) {
    const RunResult help = korvel({"help", "stop"});
    const RunResult r = korvel({"stop", "web-prod", "-h", "extra"});
    EXPECT_EQ(r.out, help.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), std::vector<std::string>{});
    EXPECT_EQ(statusOf(webID), "RUNNING");
}

// The red line is the only message either way; the exit status says whether
// the VPS is where it was asked to go, going by the list fetched to find it.
TEST_F(VMCommands, RefusalFailsUnlessTheVPSWasAlreadyInTheStateAskedFor) {
    const std::string suspended = "VPS is suspended. Extend the subscription to resume it";
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        int status;
    };
    // "frozen" is Suspended, which is neither running nor stopped, so both start and stop fail
    // with status 1. Under -q only the progress line goes. Under --json the raw answer replaces
    // the red line on stdout.
    const std::vector<Case> cases = {
        {{"start", "Web Production"}, kInfoMark + "Starting Web Production...\n",
         kErrorMark + "Failed: VPS is already running\n", 0},
        {{"stop", "db-staging"}, kInfoMark + "Stoping db-staging...\n", kErrorMark + "Failed: VPS is already stopped\n", 0},
        {{"start", "web-prod", "--quiet"}, "", kErrorMark + "Failed: VPS is already running\n", 0},
        // The state is compared in any letter case.
        {{"start", "lower"}, kInfoMark + "Starting lower...\n", kErrorMark + "Failed: VPS is already running\n", 0},
        {{"start", "frozen"}, kInfoMark + "Starting frozen...\n", kErrorMark + "Failed: " + suspended + "\n", 1},
        {{"stop", "frozen", "-q"}, "", kErrorMark + "Failed: " + suspended + "\n", 1},
        // --json still prints the answer as it came, and the status is the same.
        {{"start", "frozen", "--json"},
         kInfoMark + "Starting frozen...\n" + R"({"success":false,"message":")" + suspended + "\"}\n", "", 1},
        {{"stop", "db-staging", "--json", "-q"}, R"({"success":false,"message":"VPS is already stopped"})" "\n", "",
         0},
    };
    for (const auto& c : cases) {
        // The argument count tells apart cases whose first two arguments are the same, such as
        // "start frozen" with and without --json.
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + std::to_string(c.args.size()));
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    // The refused actions leave the suspended server exactly as it was, including its letter case.
    EXPECT_EQ(statusOf("sus-1"), "Suspended");
}

// The DELETE answers HTTP 200 with success false. The command still exits 1, and under --json the
// raw answer goes to stdout instead of the red line.
TEST_F(VMCommands, RefusedDeletionFailsAfterItsRedLine) {
    const std::string refused = R"({"success":false,"message":"VPS has a backup running"})";
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {{"delete", "web-prod", "-y"}, kInfoMark + "Deleting Web Production...\n",
         kErrorMark + "Failed: VPS has a backup running\n"},
        {{"delete", "web-prod", "-y", "--json"}, kInfoMark + "Deleting Web Production...\n" + refused + "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        // The fault is installed again on each pass because the loop never calls resetService.
        fault("DELETE", "/vps/delete", 200, refused);
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
    // Neither refused deletion removed the server.
    EXPECT_EQ(statusOf(webID), "RUNNING");
}

TEST_F(VMCommands, RefusalWithoutAMessageAndServerTextWithBracesAreShownAsTheyAre) {
    // With no "message" the red line ends right after "Failed: ". The braces, %s and % in the
    // second body reach stderr unchanged.
    for (const std::string body : {R"({"success":false})", R"({"success":false,"message":"quota {} %s 100%"})"}) {
        SCOPED_TRACE(body);
        fault("POST", "/vps/action", 200, body);
        const RunResult r = korvel({"stop", "web-prod"});
        const std::string message = json::parse(body).value("message", "");
        EXPECT_EQ(r.out, kInfoMark + "Stoping Web Production...\n");
        EXPECT_EQ(r.err, kErrorMark + "Failed: " + message + "\n");
        // The list showed the VPS running, so the refused stop fails.
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(VMCommands, JsonPrintsTheRawAnswerAfterTheProgressLine) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::string stopped = R"({"success":true,"message":"VPS stop initiated"})";
    const std::string refused = R"({"success":false,"message":"VPS is already stopped"})";
    const std::string deleted = R"({"success":true,"message":"VPS deleted"})";
    // The cases share state and run in order. The second one gets the sandbox's own "already
    // stopped" refusal because the first stopped web-prod. It exits 0 since the server is already
    // where it was asked to go, and --quiet drops the progress line even under --json.
    const std::vector<Case> cases = {
        {{"stop", "web-prod", "--json"}, kInfoMark + "Stoping Web Production...\n" + stopped + "\n"},
        {{"--json", "stop", "web-prod", "--quiet"}, refused + "\n"},  // already stopped by the case above
        {{"delete", "odd", "--json", "-y"}, kInfoMark + "Deleting Odd One...\n" + deleted + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(statusOf(webID), "STOPPED");
    // The JSON delete of "odd" really removed it, while web-prod is only stopped.
    EXPECT_EQ(statusOf(oddID), std::nullopt);
}

TEST_F(VMCommands, JsonKeepsTheServersOwnBytes) {
    const std::string body = "{ \"success\" : true,\n  \"message\":\"ok \\u00e9 <b>\", \"extra\": [1, 2] }";
    fault("POST", "/vps/action", 200, body);
    const RunResult r = korvel({"start", "db-staging", "--json", "-q"});
    EXPECT_EQ(r.out, body + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(VMCommands, QuietLeavesNothingOnSuccess) {
    const RunResult r = korvel({"stop", "web-prod", "-q"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(statusOf(webID), "STOPPED");
}

TEST_F(VMCommands, DeleteAsksFirstAndOnlyYGoesAhead) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> input;
        bool deletes;
    };
    // Only y or Y, with blanks around it and with or without a newline, deletes. "yes", "n", an
    // empty line and end of input all cancel with status 0. A cancelled delete sends nothing at
    // all, since the question comes before the lookup.
    const std::vector<Case> cases = {
        {"y", {"delete", "web-prod"}, "y\n", true},
        {"Y", {"delete", "web-prod"}, "Y\n", true},
        {"blanks around y", {"delete", "web-prod"}, " y \n", true},
        {"y without newline", {"delete", "web-prod"}, "y", true},
        {"yes", {"delete", "web-prod"}, "yes\n", false},
        {"n", {"delete", "web-prod"}, "n\n", false},
        {"empty line", {"delete", "web-prod"}, "\n", false},
        {"end of input", {"delete", "web-prod"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from all six servers, because a case that deletes removes web-prod.
        resetService();
        const RunResult r = korvel(c.args, c.input);
        if (c.deletes) {
            EXPECT_EQ(r.out, deleteQuestion("web-prod") + deletedOutput("Web Production"));
            EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "DELETE /vps/delete?id=3f2a9c1e-web"}));
            EXPECT_EQ(statusOf(webID), std::nullopt);
        } else {
            EXPECT_EQ(r.out, deleteQuestion("web-prod") + kInfoMark + "Cancelled\n");
            EXPECT_EQ(received(), std::vector<std::string>{});
            EXPECT_EQ(statusOf(webID), "RUNNING");
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(VMCommands, YesSkipsTheQuestionWhereverItStands) {
    // --yes after the name and -y before the command both skip the question. The "n" on stdin is
    // never read, and only web-prod is removed.
    const std::vector<std::vector<std::string>> spellings = {{"delete", "web-prod", "--yes"}, {"-y", "delete", "web-prod"}};
    for (const auto& args : spellings) {
        SCOPED_TRACE(args[0]);
        resetService();
        const RunResult r = korvel(args, "n\n");
        EXPECT_EQ(r.out, deletedOutput("Web Production"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(statusOf(webID), std::nullopt);
        EXPECT_EQ(statusOf("8b1d4f60-db"), "STOPPED");
    }
}

TEST_F(VMCommands, QuietDeleteStillAsks) {
    // --quiet removes the progress and success lines, but the question is still printed and still
    // needs a y.
    const RunResult r = korvel({"delete", "web-prod", "--quiet"}, "y\n");
    EXPECT_EQ(r.out, question);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(statusOf(webID), std::nullopt);
}

TEST_F(VMCommands, DeclinedDeleteOfAnOddNameSendsNothing) {
    const RunResult r = korvel({"delete", quotedName}, "n\n");
    EXPECT_EQ(r.out, deleteQuestion(quotedName) + kInfoMark + "Cancelled\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), std::vector<std::string>{});
}

TEST_F(VMCommands, DeleteOfAMissingServerAsksBeforeFindingOut) {
    // The question comes first, so answering y to a name that matches nothing still ends in the
    // lookup's not-found error with status 1.
    const RunResult r = korvel({"delete", "Ghost"}, "y\n");
    EXPECT_EQ(r.out, deleteQuestion("Ghost"));
    EXPECT_EQ(r.err, "VPS 'Ghost' not found\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(received(), lookupOnly);
}

TEST_F(VMCommands, DeleteSendsTheIdentifierAsOneEscapedQueryValue) {
    const RunResult r = korvel({"delete", "odd", "-y"});
    EXPECT_EQ(r.out, deletedOutput("Odd One"));
    EXPECT_EQ(r.status, 0);
    // '&', '=' and '#' go out as %26, %3D and %23, so the whole identifier is one value of the
    // single id parameter.
    EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "DELETE /vps/delete?id=odd%26id%3D3f2a9c1e-web%23x"}));
    // Only the odd one is gone: its "&id=" did not reach the other server.
    EXPECT_EQ(statusOf(oddID), std::nullopt);
    EXPECT_EQ(statusOf(webID), "RUNNING");
}

TEST_F(VMCommands, NamesThatMatchNothingAreNotFound) {
    // Matching is exact and by name only. Other letter case, a leading or trailing blank, a
    // server's identifier, bytes that are not UTF-8 and a 10000-byte name all miss. With -y,
    // delete does not ask, so stdout stays empty.
    const std::vector<std::string> names = {
        "myvm", "WEB-PROD", " web-prod", "web-prod ", "3f2a9c1e-web", "two words", "\"quoted\"",
        "100%", "%s%n{}", "\xFF\xFE\x80", std::string(10000, 'w'),
    };
    for (const std::string command : {"start", "stop", "delete"}) {
        for (const auto& name : names) {
            // The trace gives the name's length rather than the name, keeping raw bytes and the
            // 10000-byte name out of failure messages.
            SCOPED_TRACE(command + " with a name of " + std::to_string(name.size()) + " bytes");
            sandbox_->clearRequests();
            const RunResult r = korvel({command, name, "-y"});
            EXPECT_EQ(r.out, "");
            // Shown as terminalSafe shows it: bytes that are not UTF-8 as U+FFFD.
            EXPECT_EQ(r.err, "VPS '" + korvel::terminalSafe(name) + "' not found\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(received(), lookupOnly);
        }
    }
}

TEST_F(VMCommands, LookupFailuresEndTheCommandBeforeAnythingIsSent) {
    const std::string notJSON = "<html>maintenance</html>";
    const std::string wrongShape = R"({"success":true,"data":{"id":"x"}})";
    // The expected text is built with the same decoder the command uses, so it follows that
    // decoder's wording.
    const auto parseError = [](const std::string& body) {
        return "failed to parse response: " + korvel::api::decode<korvel::api::VPSListResponse>(body).error().text();
    };
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string err;
    };
    // A 401 gets the fixed re-login message whatever its body says. A 500 shows the "error" field
    // from its body.
    const std::vector<Case> cases = {
        {"server error", 500, R"({"success":false,"error":"database down"})",
         "failed to fetch services: database down\n"},
        {"expired login", 401, "{}", "failed to fetch services: Authentication expired. Run 'korvel auth' to re-login\n"},
        {"not JSON", 200, notJSON, parseError(notJSON) + "\n"},
        {"wrong shape", 200, wrongShape, parseError(wrongShape) + "\n"},
    };
    for (const auto& c : cases) {
        for (const std::string command : {"start", "delete"}) {
            SCOPED_TRACE(command + " with " + c.what);
            sandbox_->clearRequests();
            fault("GET", "/vps/list", c.status, c.body);
            const RunResult r = korvel({command, "web-prod", "--yes"});
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(received(), lookupOnly);
        }
    }
    EXPECT_EQ(statusOf(webID), "RUNNING");
}

// A dropped connection's wording comes from the transport, so only the prefix is checked.
TEST_F(VMCommands, LostConnectionDuringTheLookupIsAFetchFailure) {
    sandbox_->setFaults(json::array({{{"method", "GET"}, {"path", "/vps/list"}, {"drop", true}}}));
    const RunResult r = korvel({"stop", "web-prod"});
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("failed to fetch services: ")) << r.err;
    EXPECT_EQ(r.status, 1);
}

TEST_F(VMCommands, FailedRequestsAreNamedByTheirCommand) {
    const std::string notJSON = "Service Unavailable";
    const std::string parseError =
        "failed to parse response: " + korvel::api::decode<korvel::api::MessageResponse>(notJSON).error().text() + "\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string method, path;
        int status;
        std::string body;
        std::string out, err;
    };
    // Each failure is named by its command ("failed to start/stop/delete VPS"). A 503 with an
    // empty body falls back to "API error: 503". A 200 answer that is not JSON is a parse error
    // even under --json, printed after the progress line.
    const std::vector<Case> cases = {
        {"start refused by status", {"start", "db-staging"}, "POST", "/vps/action", 500, R"({"error":"node unreachable"})",
         kInfoMark + "Starting db-staging...\n", "failed to start VPS: node unreachable\n"},
        {"stop without error text", {"stop", "web-prod"}, "POST", "/vps/action", 503, "",
         kInfoMark + "Stoping Web Production...\n", "failed to stop VPS: API error: 503\n"},
        {"delete refused by status", {"delete", "web-prod", "-y"}, "DELETE", "/vps/delete", 404,
         R"({"success":false,"error":"VPS not found"})", kInfoMark + "Deleting Web Production...\n",
         "failed to delete VPS: VPS not found\n"},
        {"action answer not JSON", {"stop", "web-prod"}, "POST", "/vps/action", 200, notJSON,
         kInfoMark + "Stoping Web Production...\n", parseError},
        {"action answer not JSON under --json", {"stop", "web-prod", "--json"}, "POST", "/vps/action", 200, notJSON,
         kInfoMark + "Stoping Web Production...\n", parseError},
        {"delete answer not JSON", {"delete", "web-prod", "-y"}, "DELETE", "/vps/delete", 200, notJSON,
         kInfoMark + "Deleting Web Production...\n", parseError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetService();
        fault(c.method, c.path, c.status, c.body);
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(VMCommands, NotLoggedInSendsNothing) {
    const TempDir emptyHome;
    for (const std::string command : {"start", "stop", "delete"}) {
        SCOPED_TRACE(command);
        // A home directory with no stored login makes every command stop before its first request.
        const RunResult r = korvel({command, "web-prod", "-y"}, std::nullopt, emptyHome.path());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "not authenticated. Run 'korvel auth' to login\n");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(received(), std::vector<std::string>{});
}

TEST_F(VMCommands, HelpInsteadOfAName) {
    for (const std::string command : {"start", "stop", "delete"}) {
        const RunResult help = korvel({"help", command});
        ASSERT_EQ(help.status, 0);
        ASSERT_FALSE(help.out.empty());
        struct Case {
            std::vector<std::string> args;
            std::string err;
            int status;
        };
        // With no name left, the help goes to stdout with "missing service name" on stderr and
        // status 1. A help flag, even ahead of a name, gives the same help with status 0.
        const std::vector<Case> cases = {
            {{command}, "missing service name\n", 1},
            {{command, "-h"}, "", 0},
            {{command, "--help", "web-prod"}, "", 0},
            {{command, "--yes"}, "missing service name\n", 1},  // the option is global, so no name is left
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(command + " with " + std::to_string(c.args.size()) + " arguments");
            const RunResult r = korvel(c.args);
            EXPECT_EQ(r.out, help.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, c.status);
        }
    }
    // None of these cases reach the service.
    EXPECT_EQ(received(), std::vector<std::string>{});
}

}  // namespace

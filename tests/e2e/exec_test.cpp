// exec: the real binary against the sandbox's persistent exec shells,
// comparing both streams byte for byte.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using namespace korvel::test::ansi;
using nlohmann::json;

class Exec : public korvel::test::SandboxSuite<Exec> {
protected:
    // A short limit keeps the time-limit test short.
    static void SetUpTestSuite() {
        startSandbox({"--allow-shell", "--exec-timeout", "2"});
        sandbox_->setState(json{{"vps", json::array({
                                             {{"id", "vps-app-1"}, {"name", "app"}, {"display_name", "App"}, {"status", "Running"}},
                                             {{"id", "vps-old-2"}, {"name", "old"}, {"status", "stopped"}},
                                         })}});
    }

    void SetUp() override {
        sandbox_->clearFaults();
        sandbox_->clearRequests();
        logIn();
    }

    static void answerExecWith(const std::string& body) {
        sandbox_->setFaults(json::array({{{"path", "/vps/session/exec"}, {"status", 200}, {"body", body}}}));
    }
};

TEST_F(Exec, PrintsTheOutputEndingInExactlyOneNewline) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    for (const auto& c : std::vector<Case>{
             {{"exec", "app", "printf abc"}, "abc\n"},
             {{"exec", "app", "printf 'two\\nlines\\n'"}, "two\nlines\n"},
             {{"exec", "App", "printf ''"}, ""},
             // Several words are one command line again.
             {{"exec", "app", "echo", "hi", "there"}, "hi there\n"},
             // A global option is the program's, wherever it stands.
             {{"exec", "app", "echo", "-q", "left"}, "left\n"},
             // Unless a "--" right after the name hands the rest to the VPS.
             {{"exec", "app", "--", "echo", "-q", "-v", "--json", "-y"}, "-q -v --json -y\n"},
             // A help flag after the name is the remote command's.
             {{"exec", "app", "echo", "--help", "-h"}, "--help -h\n"},
         }) {
        const auto r = korvel(c.args);
        EXPECT_EQ(r.status, 0) << c.args[2];
        EXPECT_EQ(r.out, c.out) << c.args[2];
        EXPECT_EQ(r.err, "") << c.args[2];
    }
}

TEST_F(Exec, SendsTheIdentifierAndTheCommand) {
    ASSERT_EQ(korvel({"exec", "App", "echo", "hi", "there"}).status, 0);
    const auto requests = sandbox_->requests();
    ASSERT_EQ(requests.size(), 2u) << requests.dump();
    EXPECT_EQ(requests[1]["method"], "POST");
    EXPECT_EQ(requests[1]["target"], "/vps/session/exec");
    EXPECT_EQ(requests[1]["body"], "{\"command\":\"echo hi there\",\"uuid\":\"vps-app-1\"}") << requests[1].dump();
}

TEST_F(Exec, StateCarriesOverBetweenCalls) {
    ASSERT_EQ(korvel({"exec", "app", "export KEPT=forty-two; mkdir -p sub && cd sub"}).status, 0);
    const auto r = korvel({"exec", "app", "echo \"$KEPT in $(basename \"$(pwd)\")\""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "forty-two in sub\n");
}

TEST_F(Exec, NonZeroExitCodeFailsAfterTheOutput) {
    auto r = korvel({"exec", "app", "echo partial; false"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "partial\n");
    EXPECT_EQ(r.err, "command exited with code 1\n");

    r = korvel({"exec", "app", "(exit 3)"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "command exited with code 3\n");
}

TEST_F(Exec, JSONHoldsTheExitCodeThenTheOutput) {
    auto r = korvel({"exec", "app", "echo '<a&b>'", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\n  \"exit_code\": 0,\n  \"output\": \"\\u003ca\\u0026b\\u003e\\n\"\n}\n");
    EXPECT_EQ(r.err, "");

    r = korvel({"--json", "exec", "app", "printf no-newline; (exit 4)"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\n  \"exit_code\": 4,\n  \"output\": \"no-newline\"\n}\n");
    EXPECT_EQ(r.err, "command exited with code 4\n");
}

TEST_F(Exec, CommandPastTheTimeLimitIsStopped) {
    const auto r = korvel({"exec", "app", "echo started; sleep 30; echo finished"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "started\n");
    EXPECT_EQ(r.err, "command exited with code 124\n");
    // The next call gets a fresh shell that works.
    EXPECT_EQ(korvel({"exec", "app", "echo again"}).out, "again\n");
}

TEST_F(Exec, RefusesAStoppedOrUnknownVPSBeforeRunningAnything) {
    struct Case {
        std::string name;
        std::string err;
    };
    for (const auto& c : std::vector<Case>{
             {"old", kErrorMark + "VPS 'old' is not running (status: stopped)\nVPS not running\n"},
             {"APP", kErrorMark + "VPS 'APP' not found\nVPS not found: APP\n"},
         }) {
        sandbox_->clearRequests();
        const auto r = korvel({"exec", c.name, "touch ran"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(sandbox_->requests().size(), 1u) << c.name;
    }
}

TEST_F(Exec, MalformedOrRefusingAnswers) {
    struct Case {
        std::string body;
        int status;
        std::string out;
        std::string err;
    };
    for (const auto& c : std::vector<Case>{
             // No output: nothing printed, the exit code still counts.
             {R"({"success":true,"data":{"exit_code":0}})", 0, "", ""},
             {R"({"success":true,"data":{"exit_code":5}})", 1, "", "command exited with code 5\n"},
             {R"({"success":true,"data":{"output":"x","exit_code":"0"}})", 1, "",
              "failed to parse response: json: cannot unmarshal string into field \"data.exit_code\" of type int\n"},
             {R"({"success":true,"data":{"output":"x","exit_code":1.5}})", 1, "",
              "failed to parse response: json: cannot unmarshal number 1.5 into field \"data.exit_code\" of type int\n"},
             {R"({"success":false,"message":"agent {not} reachable %s"})", 1, "",
              kErrorMark + "Command failed: agent {not} reachable %s\ncommand failed\n"},
         }) {
        answerExecWith(c.body);
        const auto r = korvel({"exec", "app", "true"});
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.out, c.out) << c.body;
        EXPECT_EQ(r.err, c.err) << c.body;
    }
}

TEST_F(Exec, SendsTheWordsAfterDashDashUnchanged) {
    ASSERT_EQ(korvel({"--json", "exec", "App", "--", "echo", "--json", "--", "-v"}).status, 0);
    const auto requests = sandbox_->requests();
    ASSERT_EQ(requests.size(), 2u) << requests.dump();
    EXPECT_EQ(requests[1]["body"], "{\"command\":\"echo --json -- -v\",\"uuid\":\"vps-app-1\"}") << requests[1].dump();
}

TEST_F(Exec, MissingCommandShowsTheHelpAndFails) {
    const auto help = korvel({"help", "exec"}).out;
    // A lone help flag lacks the command as much as a lone name does, and a
    // "--" with nothing after it adds none.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"exec"}, {"exec", "app"}, {"exec", "--help"}, {"exec", "-h"}, {"exec", "app", "--"}, {"exec", "-v", "app", "--"}}) {
        const auto r = korvel(args);
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, help) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, "missing arguments\n") << ::testing::PrintToString(args);
    }
    // Help with a name after it is no error.
    for (const auto& args : std::vector<std::vector<std::string>>{{"exec", "-h", "app"}, {"exec", "--help", "app", "ls"}}) {
        const auto r = korvel(args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, help) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, "") << ::testing::PrintToString(args);
    }
    EXPECT_TRUE(sandbox_->requests().empty());
}

}  // namespace

// The sandbox's exec endpoint: a real persistent shell per VPS.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "api/http_transport.hpp"
#include "net/url.hpp"
#include "sandbox_process.hpp"

namespace korvel::test {
namespace {

// Status code and parsed JSON body of one exec answer.
struct ExecAnswer {
    int status = 0;
    nlohmann::json body;
};

// Posts one command for one VPS through a fresh transport, so no connection carries over between
// calls. A transport failure throws with its text, and a body that is not JSON throws from parse.
ExecAnswer execute(const SandboxProcess& sandbox, const std::string& vps, const std::string& command) {
    api::HTTPTransport transport;
    api::HTTPRequest request;
    request.method = "POST";
    request.url = *net::parseURL(sandbox.url() + "/vps/session/exec");
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + sandbox.token()}};
    request.body = nlohmann::json{{"command", command}, {"uuid", vps}}.dump();
    auto response = transport.roundTrip(request);
    if (!response) throw std::runtime_error(response.error().text());
    return {response->status, nlohmann::json::parse(response->body)};
}

// Returns the id of the first VPS in the sandbox state whose status is RUNNING. status is read
// with an empty default, so entries without it are skipped, and no match throws.
std::string runningVPS(const SandboxProcess& sandbox) {
    const auto state = sandbox.state();
    for (const auto& vps : state.at("vps")) {
        if (vps.value("status", "") == "RUNNING") return vps.at("id").get<std::string>();
    }
    throw std::runtime_error("the demo account has no running VPS");
}

TEST(SandboxExec, RunsEachCommandInOnePersistentShell) {
    // The switch lets the sandbox run real shells; without it, exec is refused as the last test
    // shows.
    SandboxProcess sandbox{{"--allow-shell"}};
    const std::string vps = runningVPS(sandbox);
    const struct {
        const char* what;
        const char* command;
        std::string output;
        int exitCode;
    } steps[] = {
        {"state is set up", "export KEPT=seven; mkdir -p work && cd work", "", 0},
        {"and is there for the next call", "echo \"$KEPT\"; basename \"$(pwd)\"", "seven\nwork\n", 0},
        {"output without a final newline stays so", "printf abc", "abc", 0},
        {"standard error is part of the output", "echo oops >&2; false", "oops\n", 1},
        {"a command that reads its input gets none", "cat; echo done", "done\n", 0},
        {"a command that does not parse is refused", "if then", "sh: 1: Syntax error: \"then\" unexpected\n", 2},
        {"and leaves the shell as it was", "echo \"$KEPT\"", "seven\n", 0},
        {"exit ends the shell with its status", "exit 3", "", 3},
        {"the next call gets a fresh shell", "echo \"${KEPT:-gone}\"", "gone\n", 0},
    };
    // The steps share one shell and run in order, each relying on what earlier ones left, and
    // SCOPED_TRACE names the step in any failure. The syntax error exits 2 but keeps KEPT. exit 3
    // ends the shell, so the next step finds KEPT unset and prints gone.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto answer = execute(sandbox, vps, step.command);
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        EXPECT_EQ(answer.body.at("data").at("output"), step.output);
        EXPECT_EQ(answer.body.at("data").at("exit_code"), step.exitCode);
    }
}

TEST(SandboxExec, StopsACommandAtTheTimeLimit) {
    // An exec timeout of 1 stops a command after one second.
    SandboxProcess sandbox{{"--allow-shell", "--exec-timeout", "1"}};
    const std::string vps = runningVPS(sandbox);
    const auto answer = execute(sandbox, vps, "echo started; sleep 20");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body.at("data").at("output"), "started\n");
    // 124 is the exit code expected for a command stopped at the limit. Output written before the
    // stop is kept, and the next call still runs in a working shell.
    EXPECT_EQ(answer.body.at("data").at("exit_code"), 124);
    EXPECT_EQ(execute(sandbox, vps, "echo next").body.at("data").at("output"), "next\n");
}

TEST(SandboxExec, RunsNothingWithoutTheSwitch) {
    SandboxProcess sandbox;
    const auto answer = execute(sandbox, runningVPS(sandbox), "touch should-not-exist");
    EXPECT_EQ(answer.status, 403);
    // The refusal names the switch that would allow it.
    EXPECT_NE(answer.body.at("error").get<std::string>().find("--allow-shell"), std::string::npos);
}

}  // namespace
}  // namespace korvel::test

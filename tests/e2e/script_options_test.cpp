// --color under a pseudo-terminal and on pipes, per stream, and --no-input
// before each command that asks: the real binary against the sandbox.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

class ScriptOptions : public korvel::test::SandboxSuite<ScriptOptions> {
protected:
    static void SetUpTestSuite() {
        startSandbox();
        demo_ = sandbox_->state();
    }
    void SetUp() override {
        logIn();
        sandbox_->clearFaults();
        sandbox_->setState(demo_);
        sandbox_->clearRequests();
    }

    // korvel on a pseudo-terminal, standard error a pipe or the terminal
    // too; its exit status is checked, its terminal and error text kept.
    struct Shown {
        std::string terminal, errors;
    };
    Shown onTerminal(const std::vector<std::string>& args, ErrorStream errorStream,
                     const std::map<std::string, std::string>& extraEnv = {}) const {
        auto env = environment();
        for (const auto& [name, value] : extraEnv) env[name] = value;
        PtyProcess process(KORVEL_BINARY, args, env, 30, 100, errorStream);
        EXPECT_TRUE(process.wait(std::chrono::seconds(20)).has_value()) << process.output();
        return {process.output(), process.errors()};
    }

    static inline json demo_;
};

// The containers list failing gives a line on each stream: the table on
// standard output, the yellow warning on standard error.
const json kContainersDown =
    json::array({{{"path", "/containers/list"}, {"status", 500}, {"body", R"({"message":"down"})"}}});

TEST_F(ScriptOptions, AutoColoursEachStreamOnlyOnATerminal) {
    sandbox_->setFaults(kContainersDown);
    const Shown bothOnTerminal = onTerminal({"--color", "auto", "service", "list"}, ErrorStream::Terminal);
    EXPECT_NE(bothOnTerminal.terminal.find(kWarnMark + "Containers not listed"), std::string::npos)
        << bothOnTerminal.terminal;
    EXPECT_NE(bothOnTerminal.terminal.find(kBold), std::string::npos) << bothOnTerminal.terminal;

    const Shown errorsPiped = onTerminal({"service", "list", "--color", "auto"}, ErrorStream::Pipe);
    EXPECT_NE(errorsPiped.terminal.find(kBold), std::string::npos) << errorsPiped.terminal;
    EXPECT_NE(errorsPiped.errors.find("! Containers not listed"), std::string::npos) << errorsPiped.errors;
    EXPECT_EQ(errorsPiped.errors.find('\033'), std::string::npos) << errorsPiped.errors;

    // Both streams pipes: nothing coloured, the same text otherwise.
    const RunResult piped = korvel({"--color", "auto", "service", "list"});
    sandbox_->setFaults(kContainersDown);
    const RunResult coloured = korvel({"service", "list"});
    EXPECT_EQ(piped.out.find('\033'), std::string::npos) << piped.out;
    EXPECT_EQ(piped.err.find('\033'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.out, korvel::test::withoutColour(coloured.out));
    EXPECT_EQ(piped.err, korvel::test::withoutColour(coloured.err));
    EXPECT_NE(coloured.out, piped.out);
}

// On a terminal the colour is taken off by TERM=dumb under auto, by never,
// and by NO_COLOR over always; KORVEL_COLOR counts when no option is given.
TEST_F(ScriptOptions, OnATerminalOnlyAutoAndAlwaysColour) {
    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        bool coloured;
    } cases[] = {
        {{"--color", "auto", "version"}, {}, true},
        {{"version"}, {{"KORVEL_COLOR", "auto"}}, true},
        {{"version", "--color", "auto"}, {{"TERM", "dumb"}}, false},
        {{"version"}, {{"KORVEL_COLOR", "auto"}, {"TERM", "dumb"}}, false},
        {{"version"}, {{"KORVEL_COLOR", "never"}}, false},
        {{"--color", "never", "version"}, {}, false},
        {{"--color", "always", "version"}, {{"TERM", "dumb"}}, true},
        {{"--color", "always", "version"}, {{"NO_COLOR", "1"}}, false},
        {{"--color", "never", "version"}, {{"KORVEL_COLOR", "always"}}, false},
    };
    for (const auto& c : cases) {
        const Shown shown = onTerminal(c.args, ErrorStream::Terminal, c.env);
        EXPECT_EQ(shown.terminal.find('\033') != std::string::npos, c.coloured)
            << ::testing::PrintToString(c.args) << " " << ::testing::PrintToString(c.env) << shown.terminal;
        EXPECT_NE(korvel::test::withoutColour(shown.terminal).find("Korvel CLI version"), std::string::npos)
            << shown.terminal;
    }
}

TEST_F(ScriptOptions, AWordNamingNoModeIsAUsageErrorAndNothingIsSent) {
    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string err;
    } cases[] = {
        {{"--color", "purple", "service", "list"}, {},
         "Invalid --color value 'purple': use auto, always or never\ninvalid color: purple\n"},
        {{"service", "list", "--color", "Never"}, {{"KORVEL_COLOR", "never"}},
         "Invalid --color value 'Never': use auto, always or never\ninvalid color: Never\n"},
        {{"service", "list"}, {{"KORVEL_COLOR", "on"}},
         "Invalid KORVEL_COLOR value 'on': use auto, always or never\ninvalid color: on\n"},
    };
    for (const auto& c : cases) {
        korvel::test::RunOptions options;
        options.env = environment();
        for (const auto& [name, value] : c.env) options.env[name] = value;
        const RunResult r = korvel::test::runKorvel(c.args, options);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kErrorMark + c.err);
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_TRUE(received().empty()) << ::testing::PrintToString(received());
}

// --no-input: each command that would ask fails with the one red line and
// status 1, reading no answer (a "y" waits on standard input) and sending
// nothing that changes or spends; the look-ups before the question may go.
TEST_F(ScriptOptions, NoInputFailsWhereAQuestionWouldBeAskedAndChangesNothing) {
    const std::vector<std::vector<std::string>> asking{
        {"delete", "devbox", "--no-input"},
        {"--no-input", "service", "create", "--name", "Scripted", "--cpu", "2"},
        {"service", "upgrade", "web-prod", "--cpu", "4", "--no-input"},
        {"service", "extend", "web-prod", "--months", "3", "--no-input"},
        {"domain", "enable", "devbox", "--no-input"},
        {"--no-input", "domain", "remove", "old-shop.example.net"},
    };
    for (const auto& args : asking) {
        SCOPED_TRACE(::testing::PrintToString(args));
        sandbox_->clearRequests();
        const RunResult r = korvel(args, "y\n");
        EXPECT_EQ(r.err, kErrorMark + "confirmation required: pass --yes\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("[y/N]"), std::string::npos) << r.out;
        for (const std::string& request : received()) EXPECT_TRUE(request.starts_with("GET ")) << request;
    }
    EXPECT_EQ(sandbox_->state(), demo_);

    // With --yes nothing is asked and the command goes on.
    sandbox_->clearRequests();
    const RunResult deleted = korvel({"--no-input", "delete", "devbox", "--yes"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(deleted.err, "");
    bool sentDelete = false;
    for (const std::string& request : received()) sentDelete = sentDelete || request.starts_with("DELETE /vps/delete");
    EXPECT_TRUE(sentDelete) << ::testing::PrintToString(received());
}

}  // namespace

// shell and console: the real binary on a pseudo-terminal, against the
// sandbox's real shells. Every wait is bounded, so a session that hangs
// fails its test instead of the run.
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
using namespace std::chrono_literals;
using nlohmann::json;
using korvel::test::PtyProcess;
using korvel::test::RunOptions;

const std::string connectedLines =
    kOkMark + "Connected! Type ~. (tilde dot) after Enter to disconnect.\r\n\r\n";

json servers() {
    return json::array({
        {{"id", "vps-web-1"}, {"name", "web"}, {"display_name", "Web Server"}, {"status", "running"}},
        {{"id", "vps-db-2"}, {"name", "db"}, {"display_name", ""}, {"status", "STOPPED"}},
    });
}

// The line feeds of lines written before the session, as the terminal
// shows them.
std::string connecting(const std::string& shown, const std::string& mode) {
    return "\033[34m→ \033[0mConnecting to " + shown + " (" + mode + " mode)...\r\n";
}

class Shell : public korvel::test::SandboxTest {
protected:
    explicit Shell(std::vector<std::string> extraArgs = {"--allow-shell"}) : SandboxTest(std::move(extraArgs)) {
        sandbox_.setState(json{{"vps", servers()}});
    }

    std::unique_ptr<PtyProcess> open(const std::vector<std::string>& args) {
        return std::make_unique<PtyProcess>(KORVEL_BINARY, args, environment());
    }

    // A shell session on "web", up to a prompt. A shell taken up again
    // shows none by itself, so an Enter asks for one.
    std::unique_ptr<PtyProcess> openShell() {
        auto korvel = open({"shell", "web"});
        EXPECT_TRUE(korvel->waitFor(connecting("Web Server", "shell") + connectedLines)) << korvel->output();
        korvel->type("\r");
        EXPECT_TRUE(korvel->waitFor("$ ")) << korvel->output();
        return korvel;
    }

    // The session has ended the way every way out ends it: status 0, the
    // line given, the console in its own mode again.
    static void expectEnded(PtyProcess& korvel, const std::string& lastLine) {
        EXPECT_EQ(korvel.wait(), 0) << korvel.output();
        EXPECT_TRUE(korvel.output().ends_with(lastLine)) << ::testing::PrintToString(korvel.output());
        EXPECT_TRUE(korvel.modeIsInitial());
    }

};

TEST_F(Shell, RelaysOutputForwardsKeysAndLeavesOnTildeDotAtLineStart) {
    auto korvel = openShell();
    korvel->type("echo one$((1+1))\r");
    EXPECT_TRUE(korvel->waitFor("one2\r\n")) << korvel->output();

    // "~." after other text on the line is typed into the shell like any keys.
    korvel->type("echo a~.b | tr a-z A-Z\r");
    EXPECT_TRUE(korvel->waitFor("A~.B\r\n")) << korvel->output();
    korvel->type("x~.");
    korvel->type("\x15");  // Ctrl+U: the shell drops the line typed so far
    EXPECT_FALSE(korvel->wait(300ms));

    korvel->type("\r~.");
    expectEnded(*korvel, "\r\nConnection closed.\r\n");
    EXPECT_EQ(korvel->errors(), "");
}

TEST_F(Shell, NothingOfTheReadThatEndsTheSessionIsSent) {
    auto first = openShell();
    first->type("touch leaked\r~.");
    expectEnded(*first, "\r\nConnection closed.\r\n");

    // The shell lives on with its session: had the line reached it, the
    // file would be there now.
    auto second = open({"shell", "web"});
    ASSERT_TRUE(second->waitFor(connectedLines)) << second->output();
    second->type("ls; echo listed$((1))\r");
    ASSERT_TRUE(second->waitFor("listed1\r\n")) << second->output();
    EXPECT_EQ(second->output().find("leaked"), std::string::npos) << second->output();
    second->type("\r~.");
    expectEnded(*second, "\r\nConnection closed.\r\n");
}

TEST_F(Shell, ServerClosingTheConnectionEndsWithStatusZero) {
    auto korvel = openShell();
    korvel->type("exit\r");
    expectEnded(*korvel, "\r\nConnection closed.\r\n");
}

TEST_F(Shell, ServerErrorNoticeGoesToStandardErrorAndTheSessionGoesOn) {
    auto korvel = openShell();
    // The pauses keep the notice a message of its own.
    korvel->type("sleep 0.3; printf '{\"error\":\"disk full\"}'; sleep 0.5; echo after$((1))\r");
    EXPECT_TRUE(korvel->waitForError("\r\nError: disk full\r\n")) << korvel->errors();
    EXPECT_TRUE(korvel->waitFor("after1\r\n")) << korvel->output();
    korvel->type("~.");
    expectEnded(*korvel, "\r\nConnection closed.\r\n");
    EXPECT_EQ(korvel->errors(), "\r\nError: disk full\r\n");
}

TEST_F(Shell, WindowSizeReachesTheRemoteShellAtStartAndOnEveryChange) {
    auto korvel = openShell();
    korvel->type("stty size\r");
    EXPECT_TRUE(korvel->waitFor("30 100\r\n")) << korvel->output();

    korvel->resize(40, 120);
    bool followed = false;
    for (int attempt = 0; attempt < 20 && !followed; ++attempt) {
        korvel->type("stty size\r");
        followed = korvel->waitFor("40 120\r\n", 500ms);
    }
    EXPECT_TRUE(followed) << korvel->output();
    korvel->type("\r~.");
    expectEnded(*korvel, "\r\nConnection closed.\r\n");
}

TEST_F(Shell, InterruptDisconnects) {
    auto korvel = openShell();
    korvel->signal(SIGINT);
    expectEnded(*korvel, "\r\nDisconnected.\r\n");
}

// The signals that end a process still end it, by that signal, but never
// leave the console in raw mode behind.
TEST_F(Shell, FatalSignalsGiveTheConsoleBackAndEndByThatSignal) {
    for (const int number : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(number));
        auto korvel = openShell();
        EXPECT_FALSE(korvel->modeIsInitial()) << "raw mode during the session";
        korvel->signal(number);
        EXPECT_EQ(korvel->wait(), 128 + number);
        EXPECT_TRUE(korvel->modeIsInitial());
    }
}

// "~" at the start of a line waits for the next key: typed apart from its
// ".", it must not reach the shell before korvel knows it leaves, or the
// shell's next line would begin with it. Any other key sends both.
TEST_F(Shell, TildeAtLineStartIsHeldUntilTheNextKey) {
    {
        auto first = openShell();
        for (const std::string key : {"~", "."}) {
            // Apart, so korvel reads each key on its own.
            std::this_thread::sleep_for(200ms);
            first->type(key);
        }
        expectEnded(*first, "\r\nConnection closed.\r\n");
    }
    // No Enter first: the shell's line holds whatever reached it.
    auto second = open({"shell", "web"});
    ASSERT_TRUE(second->waitFor(connectedLines)) << second->output();
    second->type("echo clean$((1))\r");
    EXPECT_TRUE(second->waitFor("clean1\r\n")) << second->output();
    EXPECT_EQ(second->output().find("not found"), std::string::npos) << second->output();

    for (const std::string key : {"~", "x"}) {
        std::this_thread::sleep_for(200ms);
        second->type(key);
    }
    second->type("yz\r");
    EXPECT_TRUE(second->waitFor("~xyz: not found")) << second->output();
    second->type("~.");
    expectEnded(*second, "\r\nConnection closed.\r\n");
}

// With its input from a file or a pipe the session sends all of it, shows
// what the shell answers, and closes once the shell has gone quiet. The
// kill guard only stops a session that would never end.
TEST_F(Shell, InputThatEndsClosesTheSessionOnceTheServerIsQuiet) {
    const struct {
        const char* what;
        std::optional<std::string> input;
        std::string shown;
    } cases[] = {
        {"no input at all", std::nullopt, ""},
        {"a command on a pipe", "echo piped$((6*7))\n", "piped42\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.env = environment();
        options.input = c.input;
        const auto r = korvel::test::runProgram("/usr/bin/timeout", {"-s", "KILL", "60", KORVEL_BINARY, "shell", "web"},
                                                options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.starts_with("\033[34m→ \033[0mConnecting to Web Server (shell mode)...\n")) << r.out;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("\r\nConnection closed.\n")) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Shell, ConsoleModeAsksForALoginFirst) {
    auto korvel = open({"console", "web"});
    ASSERT_TRUE(korvel->waitFor(connecting("Web Server", "console") + connectedLines)) << korvel->output();
    EXPECT_TRUE(korvel->waitFor("login: ")) << korvel->output();
    korvel->type("~.");
    expectEnded(*korvel, "\r\nConnection closed.\r\n");
}

TEST_F(Shell, QuietLeavesOutTheConnectLinesOnly) {
    auto korvel = open({"shell", "-q", "web"});
    ASSERT_TRUE(korvel->waitFor("$ ")) << korvel->output();
    EXPECT_EQ(korvel->output().find("Connect"), std::string::npos) << korvel->output();
    korvel->type("~.");
    expectEnded(*korvel, "\r\nConnection closed.\r\n");
}

// Refusals come before any connection: nothing reaches the terminal
// endpoint and the console is never touched.
TEST_F(Shell, StoppedOrUnknownVPSIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    for (const auto& c : std::vector<Case>{
             {{"shell", "db"}, kErrorMark + "VPS 'db' is not running (status: STOPPED)\nVPS not running\n"},
             {{"console", "db"}, kErrorMark + "VPS 'db' is not running (status: STOPPED)\nVPS not running\n"},
             {{"shell", "Web"}, kErrorMark + "VPS 'Web' not found\nVPS not found: Web\n"},
         }) {
        sandbox_.clearRequests();
        RunOptions options;
        options.env = environment();
        const auto r = korvel::test::runKorvel(c.args, options);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.out, "") << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(sandbox_.requests().size(), 1u) << sandbox_.requests().dump();
    }
}

TEST_F(Shell, NoNameShowsTheHelpAndFails) {
    RunOptions options;
    options.env = environment();
    for (const std::string word : {"shell", "console"}) {
        const auto help = korvel::test::runKorvel({"help", word}, options).out;
        auto r = korvel::test::runKorvel({word}, options);
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, help) << word;
        EXPECT_EQ(r.err, "missing service name\n") << word;
        r = korvel::test::runKorvel({word, "--help"}, options);
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_EQ(r.out, help) << word;
    }
}

TEST_F(Shell, RefusedUpgradeReportsTheStatus) {
    sandbox_.setFaults(json::array({{{"path", "/vps/terminal"}, {"status", 403}, {"body", "{\"error\":\"no\"}"}}}));
    auto korvel = open({"shell", "web"});
    EXPECT_EQ(korvel->wait(), 1);
    EXPECT_EQ(korvel->output(), connecting("Web Server", "shell"));
    EXPECT_EQ(korvel->errors(),
              "failed to connect: failed to connect to WebSocket: the server did not upgrade the connection "
              "(status: 403)\n");
    EXPECT_TRUE(korvel->modeIsInitial());
}

// The service's ids may hold anything; one with "&", "#" and a blank reaches
// the terminal whole only when escaped as one query value.
TEST_F(Shell, VPSIdIsEscapedInTheAddress) {
    sandbox_.setState(json{{"vps", json::array({{{"id", "vps a&b #1"}, {"name", "odd"}, {"display_name", ""},
                                                  {"status", "RUNNING"}}})}});
    auto korvel = open({"shell", "odd", "--verbose"});
    std::string address = sandbox_.url();
    address.replace(0, 4, "ws");
    EXPECT_TRUE(korvel->waitFor("WebSocket URL: " + address +
                                "/vps/terminal?uuid=vps+a%26b+%231&token=[TOKEN]&mode=shell&force=true\r\n"))
        << korvel->output();
    ASSERT_TRUE(korvel->waitFor("$ ")) << korvel->output() << korvel->errors();
    korvel->type("exit\r");
    expectEnded(*korvel, "\r\nConnection closed.\r\n");
}

class ShellWithOddToken : public Shell {
protected:
    static constexpr const char* kToken = "tok+en/with=signs";
    ShellWithOddToken() : Shell({"--allow-shell", "--token", kToken}) {
        korvel::test::writeFile(home_.path() + "/.korvel/credentials",
                                json{{"access_token", kToken}}.dump());
    }
};

// The token arrives whole only when escaped ("+" would read as a blank),
// and the debug line never shows it.
TEST_F(ShellWithOddToken, TokenIsEscapedInTheAddressAndHiddenInTheDebugLine) {
    auto korvel = open({"shell", "web", "--verbose"});
    std::string address = sandbox_.url();
    address.replace(0, 4, "ws");
    EXPECT_TRUE(korvel->waitFor("\033[36m[DEBUG] \033[0mWebSocket URL: " + address +
                                "/vps/terminal?uuid=vps-web-1&token=[TOKEN]&mode=shell&force=true\r\n"))
        << korvel->output();
    ASSERT_TRUE(korvel->waitFor("$ ")) << korvel->output() << korvel->errors();
    korvel->type("exit\r");
    EXPECT_EQ(korvel->wait(), 0);
    for (const std::string shown : {"tok+en", "tok%2Ben"}) {
        EXPECT_EQ(korvel->output().find(shown), std::string::npos) << korvel->output();
        EXPECT_EQ(korvel->errors().find(shown), std::string::npos) << korvel->errors();
    }
}

}  // namespace


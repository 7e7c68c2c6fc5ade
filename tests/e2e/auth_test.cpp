// korvel auth, status and logout as a user runs them, against korvel-sandbox.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using namespace korvel::test::ansi;
using nlohmann::json;
using korvel::test::readFile;
using korvel::test::RunOptions;
using korvel::test::RunResult;
using korvel::test::runKorvel;
using korvel::test::TempDir;
using korvel::test::writeFile;

// The account the sandbox login grants, as the expected outputs below show it.
constexpr const char* demoEmail = "demo@korvel.test";
// Thirty days in seconds, 2,592,000, which the stored expires_at must add to the time of login.
constexpr std::int64_t issuedTokenLifetime = 30 * 24 * 3600;

// Byte-exact outputs of auth status in text and JSON, and of logout, each with its trailing
// newline.
const std::string notAuthenticated = kWarnMark + "Not authenticated. Run 'korvel auth' to login.\n";
const std::string tokenInvalid = kWarnMark + "Token expired or invalid. Run 'korvel auth' to re-login.\n";
const std::string loggedIn =
    kOkMark + "Authenticated as " + kCyan + demoEmail + kReset + " (role: user)\n";
const std::string jsonNotAuthenticated = "{\n  \"authenticated\": false\n}\n";
const std::string jsonTokenInvalid = "{\n  \"authenticated\": false,\n  \"error\": \"Token expired or invalid\"\n}\n";
const std::string jsonLoggedIn = std::string("{\n  \"authenticated\": true,\n  \"email\": \"") + demoEmail +
                                 "\",\n  \"role\": \"user\"\n}\n";
const std::string loggedOut = kOkMark + "Logged out successfully\n";

// Seconds since the epoch, the unit of the stored expires_at.
std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Masks with 07777 to keep the permission and setuid, setgid and sticky bits, dropping the file
// type; a failed stat leaves the zeroed st, so the mode reads as 0.
int modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<int>(st.st_mode & 07777);
}

// A loopback port that refuses connections for as long as this lives: the
// socket holds the port but never listens.
class ClosedPort {
public:
    // The zeroed address has port 0, so bind takes a free loopback port that getsockname reads
    // back; without listen, connections to it are refused.
    ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    // Closing releases the port, after which another process may take it.
    ~ClosedPort() { ::close(fd_); }
    const std::string& url() const { return url_; }

private:
    int fd_;
    std::string url_;
};

// One user's home, run against whichever service a test names.
struct Account {
    // Holds a reference, so an Account must not outlive the TempDir it names.
    const TempDir& home;
    std::string dir() const { return home.path() + "/.korvel"; }
    std::string credentials() const { return dir() + "/credentials"; }
    void writeCredentials(const std::string& content) const {
        // Creates the directory first so credentials can be written into a fresh home.
        std::filesystem::create_directories(dir());
        writeFile(credentials(), content);
    }
    RunResult run(const std::vector<std::string>& args, const std::string& apiURL) const {
        RunOptions options;
        options.env = korvel::test::korvelEnvironment(home.path(), apiURL);
        return runKorvel(args, options);
    }
};

class AuthTest : public korvel::test::SandboxSuite<AuthTest> {
protected:
    // Clears faults any earlier test set, so each test starts with the sandbox's normal answers.
    void SetUp() override { sandbox_->clearFaults(); }

    RunResult run(const std::vector<std::string>& args) const { return account_.run(args, sandbox_->url()); }

    const Account account_{home_};
};

// The one test that waits the real fifteen seconds before its poll.
TEST_F(AuthTest, LoginApprovedAtTheFirstAttemptStoresTheGrantPrivately) {
    // before and after bracket the login, so the checks on expires_at below allow for however long
    // the run took.
    const std::int64_t before = unixNow();
    const RunResult r = run({"auth"});
    const std::int64_t after = unixNow();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::smatch code;
    // The code differs each run, so it is captured from the output and spliced into the expected
    // text.
    ASSERT_TRUE(std::regex_search(r.out, code, std::regex("Enter code:\033\\[0m \033\\[33m\033\\[1m([A-Z0-9-]+)\033")))
        << r.out;
    std::string expected =
        "\033[34m→ \033[0mInitiating authentication...\n"
        "\n"
        "  \033[1mVisit:\033[0m \033[36mhttps://korvel.test/cli/verify\033[0m\n"
        "  \033[1mEnter code:\033[0m \033[33m\033[1m" +
        code[1].str() +
        "\033[0m\n"
        "\n"
        "\033[34m→\033[0m Attempt 1/3: Waiting for authorization";
    // Each second rewrites the line after a carriage return; one-digit counts are padded to two
    // places so the line keeps its width.
    for (const char* left : {"15", "14", "13", "12", "11", "10", " 9", " 8", " 7", " 6", " 5", " 4", " 3", " 2", " 1"}) {
        expected += std::string("\r\033[34m→\033[0m Attempt 1/3: Checking in ") + left + "s...  ";
    }
    // The trailing blanks cover what remains of the longer line each rewrite replaces.
    expected +=
        "\r\033[34m→\033[0m Attempt 1/3: Polling...            "
        "\r\033[32m✓\033[0m Attempt 1/3: Authorized!          \n"
        "\n"
        "\033[32m✓ \033[0mSuccessfully authenticated as \033[36mdemo@korvel.test\033[0m\n";
    EXPECT_EQ(r.out, expected);
    // The first poll comes only after the full fifteen-second countdown.
    EXPECT_GE(after - before, 15);

    // The directory is private to the user (0700) and the credentials file readable only by them
    // (0600).
    EXPECT_EQ(modeOf(account_.dir()), 0700);
    EXPECT_EQ(modeOf(account_.credentials()), 0600);
    const std::string content = readFile(account_.credentials());
    const json stored = json::parse(content);
    const std::int64_t expiresAt = stored.at("expires_at");
    // With before 1000 and after 1016, expires_at must lie between 2,593,000 and 2,593,016.
    EXPECT_GE(expiresAt, before + issuedTokenLifetime);
    EXPECT_LE(expiresAt, after + issuedTokenLifetime);
    const std::string token = stored.at("access_token");
    const std::string refresh = stored.at("refresh_token");
    EXPECT_FALSE(token.empty());
    // Pins the exact layout: two-space indent, key order, and no newline after the closing brace.
    EXPECT_EQ(content, "{\n  \"access_token\": \"" + token + "\",\n  \"refresh_token\": \"" + refresh +
                           "\",\n  \"email\": \"demo@korvel.test\",\n  \"expires_at\": " + std::to_string(expiresAt) +
                           "\n}");

    // The stored token is the one the service now accepts.
    const RunResult status = run({"auth", "status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, loggedIn);
}

// Runs korvel with its output on a pipe, so a test can act on what it sees.
class LiveKorvel {
public:
    LiveKorvel(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int out[2];
        // O_CLOEXEC keeps these ends out of the child except for the write end dup2 places on fd
        // 1, which dup2 leaves inheritable.
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdin and stderr go to /dev/null, so only standard output is watched.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> argText{KORVEL_BINARY};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argText) argv.push_back(a.data());
        argv.push_back(nullptr);
        // envp is given whole, so the child sees only these variables and none of the test's own.
        std::vector<std::string> envText = env;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        // argv and envp point into argText and envText, which live until after the spawn.
        const int spawned = ::posix_spawn(&pid_, KORVEL_BINARY, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        outFd_ = out[0];
        if (spawned != 0) throw std::runtime_error("cannot start korvel");
    }
    // pid_ stays positive until wait reaps the child, so only an unreaped child is killed here.
    ~LiveKorvel() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(outFd_);
    }

    // Reads standard output until it holds `text` or the time is up.
    bool waitForOutput(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (out_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // A poll that times out just loops until the deadline; only end of output gives up
            // early.
            if (readSome(100) == Read::Ended) return false;
        }
        return true;
    }
    void signal(int number) { ::kill(pid_, number); }
    // Waits for the end, collecting the rest of the output: the exit status,
    // or minus the signal that killed the process.
    int wait() {
        // Keeps reading until five seconds pass with nothing or the output ends.
        while (readSome(5000) == Read::Got) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // An exit with status 130 gives 130; death by SIGINT gives -2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    const std::string& out() const { return out_; }

private:
    enum class Read { Got, Nothing, Ended };

    // A slow start (a sanitizer build) is no end: only end of output is.
    Read readSome(int timeoutMs) {
        pollfd p{outFd_, POLLIN, 0};
        // A timeout and a poll error both count as Nothing.
        if (::poll(&p, 1, timeoutMs) <= 0) return Read::Nothing;
        char buffer[4096];
        const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        // Zero means end of output; a read error is treated the same.
        if (n <= 0) return Read::Ended;
        out_.append(buffer, static_cast<std::size_t>(n));
        return Read::Got;
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string out_;
};

// Waits the real fifteen seconds too: the countdown becomes plain lines on
// standard error, and the outcome, never the token, is the one document.
TEST_F(AuthTest, LoginUnderOutputJsonGivesItsOutcomeAsTheDocument) {
    const RunResult r = run({"auth", "-o", "json", "--color", "never"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out), (nlohmann::json{{"authenticated", true}, {"email", "demo@korvel.test"}}));
    // No carriage return and no escape code: the countdown is written as plain lines.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Attempt 1/3: Authorized!"), std::string::npos) << r.err;
}

TEST_F(AuthTest, InterruptDuringTheCountdownEndsAtOnceWithATidyLineAndTheOldLogin) {
    // Existing credentials are written first so the test can show an interrupted login leaves them
    // untouched.
    sandbox_->writeCredentials(account_.home.path());
    const std::string before = readFile(account_.credentials());
    sandbox_->clearRequests();
    LiveKorvel korvel({"auth"}, {"HOME=" + account_.home.path(), "KORVEL_API_URL=" + sandbox_->url()});
    // Up to ten seconds for the first countdown line, allowing for a slow start.
    ASSERT_TRUE(korvel.waitForOutput("Checking in 15s...  ", std::chrono::seconds(10))) << korvel.out();

    const auto interrupted = std::chrono::steady_clock::now();
    korvel.signal(SIGINT);
    // 130 is 128 plus SIGINT's number 2, the usual shell status for an interrupt.
    EXPECT_EQ(korvel.wait(), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(3));
    // The countdown may already have ticked to 14; the line must then be ended with a newline,
    // leaving nothing after it.
    EXPECT_TRUE(std::regex_search(korvel.out(), std::regex("Checking in 1[45]s\\.\\.\\.  \n$"))) << korvel.out();
    EXPECT_EQ(readFile(account_.credentials()), before);
    // Interrupted during the countdown, korvel never reaches its poll.
    for (const auto& request : sandbox_->requests()) {
        EXPECT_FALSE(request.at("target").get<std::string>().starts_with("/cli/auth/poll"));
    }
}

TEST_F(AuthTest, LoginAgainstAnUnreachableServiceFailsBeforeShowingACode) {
    // Connections to this port are refused at once, so the failure comes without waiting on a
    // timeout.
    const ClosedPort closed;
    const RunResult r = account_.run({"auth"}, closed.url());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\033[34m→ \033[0mInitiating authentication...\n");
    EXPECT_TRUE(r.err.starts_with("failed to initiate auth: ")) << r.err;
    // A failed login must not create the .korvel directory.
    EXPECT_FALSE(std::filesystem::exists(account_.dir()));
}

struct StatusCase {
    std::string name;
    std::string credentials;  // empty: no file at all
    bool reachable;
    std::string text;
    std::string json;
    // The cause of a failed connection is the system's wording: only the
    // start of these outputs is pinned.
    bool startsOnly = false;
};

// `prefix` is the start of `text`, or the whole of it when `startsOnly` is off.
::testing::AssertionResult outputMatches(const std::string& text, const std::string& prefix, bool startsOnly) {
    // With startsOnly off the whole output must equal prefix; on, it must only begin with it.
    if (startsOnly ? text.starts_with(prefix) : text == prefix) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "output: " << text << "\nexpected" << (startsOnly ? " start: " : ": ")
                                         << prefix;
}

TEST_F(AuthTest, StatusReportsEveryStateOfTheLoginAndSucceeds) {
    // Holds just an access token, which the running sandbox accepts.
    const std::string valid = "{\n  \"access_token\": \"" + sandbox_->token() + "\"\n}";
    const std::vector<StatusCase> cases{
        {"logged in", valid, true, loggedIn, jsonLoggedIn},
        {"no file", "", true, notAuthenticated, jsonNotAuthenticated},
        {"empty token", R"({"access_token": "", "email": "x@y.z"})", true, notAuthenticated, jsonNotAuthenticated},
        {"malformed file", "{not json", true, notAuthenticated, jsonNotAuthenticated},
        {"token that would add a header", R"({"access_token": ")" + sandbox_->token() + R"(\r\nX-Injected: 1"})", true,
         notAuthenticated, jsonNotAuthenticated},
        {"file over 1 MiB", valid + std::string(1024 * 1024, ' '), true, notAuthenticated, jsonNotAuthenticated},
        {"rejected token", R"({"access_token": "revoked-token-0001"})", true, tokenInvalid, jsonTokenInvalid},
        // Nothing was said about the token: the status says so, not that it expired.
        {"unreachable service", valid, false,
         "\033[33m! \033[0mCould not reach the service to check the login: ",
         "{\n  \"authenticated\": false,\n  \"error\": \"could not reach the service: ", true},
    };
    const ClosedPort closed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir home;
        const Account account{home};
        if (!c.credentials.empty()) account.writeCredentials(c.credentials);
        const std::string url = c.reachable ? sandbox_->url() : closed.url();

        // --verbose names where the token came from, before the answer.
        const std::string source = c.text == notAuthenticated ? "none" : "credentials file (~/.korvel/credentials)";
        const RunResult text = account.run({"auth", "status", "-v"}, url);
        EXPECT_EQ(text.status, 0);
        EXPECT_TRUE(outputMatches(text.out, "\033[36m[DEBUG] \033[0mToken source: " + source + "\n" + c.text,
                                  c.startsOnly));
        EXPECT_EQ(text.err, "");  // the status request is never traced

        const RunResult asJSON = account.run({"auth", "status", "--json"}, url);
        EXPECT_EQ(asJSON.status, 0);
        EXPECT_TRUE(outputMatches(asJSON.out, c.json, c.startsOnly));
        EXPECT_EQ(asJSON.err, "");

        // --quiet silences the text report but, as the next run shows, not the JSON document.
        const RunResult quiet = account.run({"--quiet", "auth", "status"}, url);
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.out, "");

        const RunResult quietJSON = account.run({"-q", "auth", "status", "--json"}, url);
        EXPECT_TRUE(outputMatches(quietJSON.out, c.json, c.startsOnly));
    }
}

TEST_F(AuthTest, StatusShowsWhateverAccountAReadableAnswerNames) {
    sandbox_->writeCredentials(account_.home.path());
    // The answer says success false yet names an account; status still shows it, since it can be
    // read.
    sandbox_->setFaults(json::array({{{"path", "/auth/me"},
                                      {"status", 200},
                                      {"body", R"({"success":false,"data":{"email":"<a&b>@x.test","role":"admin"}})"}}}));
    const RunResult text = run({"auth", "status"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "\033[32m✓ \033[0mAuthenticated as \033[36m<a&b>@x.test\033[0m (role: admin)\n");

    const RunResult asJSON = run({"auth", "status", "--json"});
    EXPECT_EQ(asJSON.out,
              "{\n  \"authenticated\": true,\n  \"email\": \"\\u003ca\\u0026b\\u003e@x.test\",\n  \"role\": \"admin\"\n}\n");

    sandbox_->setFaults(json::array({{{"path", "/auth/me"}, {"status", 200}, {"body", "{}"}}}));
    // An empty object gives an empty email and role, not a failure.
    EXPECT_EQ(run({"auth", "status"}).out, "\033[32m✓ \033[0mAuthenticated as \033[36m\033[0m (role: )\n");
}

TEST_F(AuthTest, StatusFailsOnlyWhenTheAnswerCannotBeRead) {
    sandbox_->writeCredentials(account_.home.path());
    // An HTML page and an email that is a number are both answers status cannot read.
    for (const std::string body : {"<html>", R"({"success":true,"data":{"email":7}})"}) {
        SCOPED_TRACE(body);
        sandbox_->setFaults(json::array({{{"path", "/auth/me"}, {"status", 200}, {"body", body}}}));
        for (const bool asJSON : {false, true}) {
            const RunResult r = run(asJSON ? std::vector<std::string>{"auth", "status", "--json"}
                                           : std::vector<std::string>{"auth", "status"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(r.err.starts_with("failed to parse response: ")) << r.err;
            // The error is a single line: its only newline is the last character.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
    }
}

TEST_F(AuthTest, LogoutForgetsTheLoginAndSucceedsAgain) {
    sandbox_->writeCredentials(account_.home.path());
    sandbox_->clearRequests();
    const RunResult first = run({"auth", "logout"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, loggedOut);
    EXPECT_EQ(first.err, "");
    EXPECT_FALSE(std::filesystem::exists(account_.credentials()));

    const RunResult second = run({"auth", "logout", "--json"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, loggedOut);
    // With no file left, a second logout still succeeds with the same message and contacts
    // nothing.
    EXPECT_TRUE(sandbox_->requests().empty());  // nothing is sent to the service

    sandbox_->writeCredentials(account_.home.path());
    const RunResult quiet = run({"auth", "logout", "-q"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_FALSE(std::filesystem::exists(account_.credentials()));
    EXPECT_EQ(run({"auth", "status"}).out, notAuthenticated);
}

TEST_F(AuthTest, LogoutThatCannotRemoveTheFileFails) {
    // A non-empty directory stands where the credentials file should be, so removing it fails.
    std::filesystem::create_directories(account_.credentials() + "/inside");
    const RunResult r = run({"auth", "logout"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "failed to remove credentials: remove " + account_.credentials() + ": is a directory\n");
}

// "whoami" and "logout" are short for "auth status" and "auth logout".
TEST_F(AuthTest, ShorthandsAnswerAsTheAuthSubcommands) {
    // Each set of flags is run in long and short form and the outputs compared.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--json"}, {"-q"}}) {
        std::vector<std::string> longForm{"auth", "status"};
        longForm.insert(longForm.end(), args.begin(), args.end());
        std::vector<std::string> shortForm{"whoami"};
        shortForm.insert(shortForm.end(), args.begin(), args.end());
        const RunResult want = run(longForm);
        const RunResult got = run(shortForm);
        EXPECT_EQ(got.out, want.out);
        EXPECT_EQ(got.err, want.err);
        EXPECT_EQ(got.status, want.status);
    }
    const RunResult logout = run({"logout", "-h"});
    EXPECT_EQ(logout.out, run({"auth", "logout", "-h"}).out);
    EXPECT_EQ(logout.status, 0);
}

TEST_F(AuthTest, UnknownSubcommandIsRefusedAndExtraWordsAreIgnored) {
    // A valid word after an unknown subcommand does not rescue it.
    for (const std::string word : {"foo", "Status", "login", "%s%d"}) {
        const RunResult r = run({"auth", word, "status"});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, "") << word;
        // Only "Status" is close to a subcommand, and is told which.
        const std::string suggestion = word == "Status" ? "\033[33m! \033[0mdid you mean auth status?\n" : "";
        EXPECT_EQ(r.err, "\033[31mError: \033[0mUnknown auth subcommand: " + word + "\nunknown subcommand: " + word + "\n" +
                             suggestion);
    }
    // Extra words after a valid subcommand are ignored, so this is a plain status with no login.
    const RunResult extra = run({"auth", "status", "extra"});
    EXPECT_EQ(extra.status, 0);
    EXPECT_EQ(extra.out, notAuthenticated);
}

TEST_F(AuthTest, HelpFlagsPrintTheAuthHelp) {
    const RunResult topic = run({"help", "auth"});
    ASSERT_EQ(topic.status, 0);
    EXPECT_TRUE(topic.out.starts_with("\033[36mkorvel auth\033[0m - Authenticate with Korvel\n\n")) << topic.out;
    // Each of these spellings prints the same help as "help auth".
    for (const auto& args : std::vector<std::vector<std::string>>{{"auth", "-h"}, {"auth", "--help", "status"}, {"-h", "auth"}}) {
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << args[1];
        EXPECT_EQ(r.out, topic.out) << args[1];
        EXPECT_EQ(r.err, "") << args[1];
    }
    // Asking for help creates no .korvel directory.
    EXPECT_FALSE(std::filesystem::exists(account_.dir()));
}

}  // namespace

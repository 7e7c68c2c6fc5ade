// The device login against a real sandbox process, with a clock that only
// records its sleeps so the whole three-attempt schedule runs at once.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ansi.hpp"
#include "cli/commands/auth/auth.hpp"
#include "console_capture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"
#include "scoped_env.hpp"

namespace korvel::cli {
namespace {

using korvel::test::ScopedEnv;

using nlohmann::json;
using test::ConsoleCapture;
using test::SandboxProcess;
using test::TempDir;

// The login clock's now always returns this, so every stored expiry is exact: a grant with
// expires_in 3600 is saved as expires_at 1'750'000'000 + 3600 = 1'750'003'600.
constexpr std::int64_t fakeNow = 1'750'000'000;
// The device code that init hands out; its space, slash, ampersand, equals, plus and non-ASCII
// letter all need escaping before they can go in a query string.
constexpr const char* deviceCode = "dev code/&=+ü";
// The form of the device code that the poll request's query must carry; the request-target and
// verbose tests compare against it character for character.
constexpr const char* escapedDeviceCode = "dev+code%2F%26%3D%2B%C3%BC";

// What login prints once init succeeds, built from the verification URL and user code that
// script() puts in the init answer; quiet mode keeps it.
const std::string codeBlock =
    "\n"
    "  \033[1mVisit:\033[0m \033[36mhttps://korvel.test/verify?x=<1>&y=2\033[0m\n"
    "  \033[1mEnter code:\033[0m \033[33m\033[1mWXYZ-2345\033[0m\n"
    "\n";

// What one attempt writes before its result: the opening line, fifteen
// redraws of the countdown in place, then the polling note.
std::string countdown(int attempt) {
    // Each redraw starts with a carriage return so a terminal overwrites the line in place; {:2d}
    // pads 9 down to 1 to two columns, so "Checking in  9s" fully covers "Checking in 10s".
    std::string text = fmt::format("\033[34m→\033[0m Attempt {}/3: Waiting for authorization", attempt);
    for (int left = 15; left >= 1; --left) {
        text += fmt::format("\r\033[34m→\033[0m Attempt {}/3: Checking in {:2d}s...  ", attempt, left);
    }
    // The polling note is padded wider than the countdown text, so no character of the last redraw
    // is left showing on the terminal.
    return text + fmt::format("\r\033[34m→\033[0m Attempt {}/3: Polling...            ", attempt);
}

// One value for each distinct result line an attempt can end with; the schedule cases list these
// to say which line each attempt must write.
enum class Line { Network, Parse, Pending, Expired, Denied, Authorized, Unexpected };

// The result line starts with a carriage return to overwrite the polling note and pads every label
// to the same width before the newline, e.g. resultLine(Line::Pending, 2) is "\r… Attempt 2/3: Not
// yet authorized   \n" with its colour codes.
std::string resultLine(Line line, int attempt) {
    const auto n = std::to_string(attempt);
    switch (line) {
        case Line::Network: return "\r\033[31m✗\033[0m Attempt " + n + "/3: Network error        \n";
        case Line::Parse: return "\r\033[31m✗\033[0m Attempt " + n + "/3: Parse error          \n";
        case Line::Pending: return "\r\033[33m…\033[0m Attempt " + n + "/3: Not yet authorized   \n";
        case Line::Expired: return "\r\033[31m✗\033[0m Attempt " + n + "/3: Code expired         \n";
        case Line::Denied: return "\r\033[31m✗\033[0m Attempt " + n + "/3: Access denied        \n";
        case Line::Authorized: return "\r\033[32m✓\033[0m Attempt " + n + "/3: Authorized!          \n";
        case Line::Unexpected: return "\r\033[33m?\033[0m Attempt " + n + "/3: Unexpected response  \n";
    }
    // Reached only for a value outside the enumerators; it gives an empty string rather than
    // falling off the end of the function.
    return {};
}

const std::string pendingBody = R"({"success":false,"error":"authorization_pending"})";

// A full grant: access and refresh token, an email for the success line, and a lifetime of 3600
// seconds that sets expires_at.
const std::string grantBody =
    R"({"success":true,"data":{"access_token":"tok-abc","refresh_token":"ref-1","email":"ana@example.com","expires_in":3600}})";

// times 1 lets each row answer a single poll, so the rows given to script() answer the polls one
// after another in order.
json pollAnswer(int status, const std::string& body) {
    return {{"method", "GET"}, {"path", "/cli/auth/poll"}, {"status", status}, {"body", body}, {"times", 1}};
}

json pollAnswer(const std::string& body) {
    return pollAnswer(200, body);
}


// One sandbox process serves the whole suite; each test gets its own HOME directory and points the
// API URL at the sandbox.
class AuthLoginTest : public ::testing::Test {
protected:
    // Created once before any fixture is constructed, which urlEnv_ relies on when it reads
    // sandbox_->url().
    static void SetUpTestSuite() { sandbox_ = new SandboxProcess(); }
    static void TearDownTestSuite() {
        delete sandbox_;
        sandbox_ = nullptr;
    }
    // Faults and the request log are cleared so a previous test's script or requests cannot leak
    // into this one.
    void SetUp() override {
        sandbox_->clearFaults();
        sandbox_->clearRequests();
    }

    // A fixed device code (with characters that need escaping) and a fixed
    // user code, then the scripted poll answers in order.
    void script(const std::vector<json>& pollAnswers) {
        // The init answer is always the first fault, so every scripted login starts from the same
        // device code and user code.
        json faults = json::array();
        faults.push_back({{"method", "POST"},
                          {"path", "/cli/auth/init"},
                          {"status", 200},
                          {"body", json{{"success", true},
                                        {"data",
                                         {{"device_code", deviceCode},
                                          {"user_code", "WXYZ-2345"},
                                          {"verification_url", "https://korvel.test/verify?x=<1>&y=2"},
                                          {"expires_in", 900},
                                          {"interval", 5}}}}
                                       .dump()}});
        // The caller's poll answers follow in the order given.
        for (const auto& answer : pollAnswers) faults.push_back(answer);
        // A poll beyond the script gets an answer no row treats as final.
        faults.push_back({{"method", "GET"}, {"path", "/cli/auth/poll"}, {"status", 200}, {"body", "{}"}});
        // The whole fault list is replaced, so rows left over from an earlier script or case are
        // gone.
        sandbox_->setFaults(faults);
    }

    // The clock records each requested sleep in sleeps_ instead of sleeping and always reports
    // fakeNow, so a full three-attempt schedule finishes at once.
    Status login(ConsoleCapture& console) {
        const LoginClock clock{[this](std::chrono::seconds d) { sleeps_.push_back(d.count()); },
                               [] { return fakeNow; }};
        return doAuth(console.get(), clock);
    }

    std::string credentialsPath() const { return home_.path() + "/.korvel/credentials"; }

    // Members are built in declaration order: home_ exists before homeEnv_ reads its path, and
    // sandbox_ was set by SetUpTestSuite before urlEnv_ reads its URL.
    static SandboxProcess* sandbox_;
    TempDir home_;
    ScopedEnv homeEnv_{"HOME", home_.path()};
    ScopedEnv urlEnv_{"KORVEL_API_URL", sandbox_->url()};
    // Every sleep the login asked for, in seconds, in order.
    std::vector<std::int64_t> sleeps_;
};

SandboxProcess* AuthLoginTest::sandbox_ = nullptr;

struct ScheduleCase {
    std::string name;
    std::vector<json> polls;
    std::vector<Line> lines;
    std::string error;  // empty: the login succeeds
};

TEST_F(AuthLoginTest, EveryPollOutcomeWritesItsLineAndDecidesTheNextStep) {
    const std::string& pending = pendingBody;
    const json drop = {{"method", "GET"}, {"path", "/cli/auth/poll"}, {"drop", true}, {"times", 2}};
    // 8 << 20 is 8,388,608 bytes, a body the case expects to end as a parse error.
    const json huge = {{"method", "GET"}, {"path", "/cli/auth/poll"}, {"body_size", 8 << 20}, {"times", 1}};
    const std::string exhausted = "authorization failed after 3 attempts. Please try again";
    // A case's number of lines is the number of attempts made: an authorized, expired or denied
    // answer stops the schedule early, otherwise all three attempts run and the login fails with
    // exhausted.
    const std::vector<ScheduleCase> cases{
        {"approved at once", {pollAnswer(grantBody)}, {Line::Authorized}, ""},
        {"approved at the third attempt",
         {pollAnswer(pending), pollAnswer(pending), pollAnswer(grantBody)},
         {Line::Pending, Line::Pending, Line::Authorized},
         ""},
        {"pending in message only",
         {pollAnswer(R"({"success":false,"error":"","message":"authorization_pending"})"), pollAnswer(grantBody)},
         {Line::Pending, Line::Authorized},
         ""},
        {"pending wins over a token riding along",
         {pollAnswer(R"({"success":true,"error":"authorization_pending","data":{"access_token":"t"}})"),
          pollAnswer(pending), pollAnswer(pending)},
         {Line::Pending, Line::Pending, Line::Pending},
         exhausted},
        {"expired in error beats message",
         {pollAnswer(R"({"success":false,"error":"expired_token","message":"access_denied"})")},
         {Line::Expired},
         "authorization expired. Please try again"},
        {"denied after pending",
         {pollAnswer(pending), pollAnswer(R"({"success":false,"message":"access_denied"})")},
         {Line::Pending, Line::Denied},
         "authorization denied"},
        {"HTTP errors are network errors, whatever the body",
         {pollAnswer(400, pending), pollAnswer(401, grantBody), pollAnswer(429, "")},
         {Line::Network, Line::Network, Line::Network},
         exhausted},
        {"a dropped connection, then a server error, then approval",
         {drop, pollAnswer(500, "oops"), pollAnswer(grantBody)},
         {Line::Network, Line::Network, Line::Authorized},
         ""},
        {"unreadable answers",
         {pollAnswer("<html>busy</html>"), pollAnswer(R"({"success":"yes","data":{"access_token":42}})"), huge},
         {Line::Parse, Line::Parse, Line::Parse},
         exhausted},
        {"success without a token, status texts in other case",
         {pollAnswer(R"({"success":true,"data":{"access_token":""}})"),
          pollAnswer(R"({"success":false,"error":"Authorization_Pending"})"), pollAnswer("null")},
         {Line::Unexpected, Line::Unexpected, Line::Unexpected},
         exhausted},
    };

    // Each case reuses the fixture, so sleeps and any saved config directory are cleared first;
    // otherwise an earlier case's credentials file would satisfy the exists check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sleeps_.clear();
        std::filesystem::remove_all(home_.path() + "/.korvel");
        script(c.polls);
        ConsoleCapture console;

        const Status result = login(console);

        // The expected text is the init line, the code block, then for each attempt its countdown
        // followed by its result line.
        std::string expected = "\033[34m→ \033[0mInitiating authentication...\n" + codeBlock;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const int attempt = static_cast<int>(i) + 1;
            expected += countdown(attempt) + resultLine(c.lines[i], attempt);
        }
        if (c.error.empty()) {
            expected += "\n\033[32m✓ \033[0mSuccessfully authenticated as \033[36mana@example.com\033[0m\n";
            ASSERT_TRUE(result.has_value()) << result.error().text();
            EXPECT_TRUE(std::filesystem::exists(credentialsPath()));
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().text(), c.error);
            EXPECT_FALSE(std::filesystem::exists(credentialsPath()));
        }
        EXPECT_EQ(console.out(), expected);
        EXPECT_EQ(console.err(), "");
        // Each attempt waits as fifteen one-second sleeps, one per redraw: three attempts give 45
        // entries of 1.
        EXPECT_EQ(sleeps_, std::vector<std::int64_t>(15 * c.lines.size(), 1));
    }
}

// Init plus one poll per attempt: a pending answer then the grant gives exactly three requests,
// both polls with the escaped device code.
TEST_F(AuthLoginTest, PollCarriesTheEscapedDeviceCodeAndTheGrantIsStored) {
    script({pollAnswer(pendingBody), pollAnswer(grantBody)});
    ConsoleCapture console;
    ASSERT_TRUE(login(console).has_value());

    std::vector<std::string> targets;
    for (const auto& request : sandbox_->requests()) targets.push_back(request.at("target"));
    const std::string poll = std::string("/cli/auth/poll?device_code=") + escapedDeviceCode;
    EXPECT_EQ(targets, (std::vector<std::string>{"/cli/auth/init", poll, poll}));

    // Fields are written with two-space indentation in a fixed order, and expires_at is fakeNow
    // plus the granted 3600 seconds.
    EXPECT_EQ(test::readFile(credentialsPath()),
              "{\n"
              "  \"access_token\": \"tok-abc\",\n"
              "  \"refresh_token\": \"ref-1\",\n"
              "  \"email\": \"ana@example.com\",\n"
              "  \"expires_at\": " +
                  std::to_string(fakeNow + 3600) + "\n}");
}

// With no expires_in the expiry is fakeNow itself, and refresh_token and email, being absent, are
// left out of the file; the success line then shows an empty email between its colour codes.
TEST_F(AuthLoginTest, GrantWithoutLifetimeExpiresNowAndKeepsOnlyWhatWasGiven) {
    script({pollAnswer(R"({"success":true,"data":{"access_token":"only-token"}})")});
    ConsoleCapture console;
    ASSERT_TRUE(login(console).has_value());
    EXPECT_EQ(test::readFile(credentialsPath()),
              "{\n  \"access_token\": \"only-token\",\n  \"expires_at\": " + std::to_string(fakeNow) + "\n}");
    EXPECT_TRUE(console.out().ends_with("\n\033[32m✓ \033[0mSuccessfully authenticated as \033[36m\033[0m\n"));
}

// An access token holding CR LF is refused before anything is saved, so the credentials written
// beforehand come back unchanged.
TEST_F(AuthLoginTest, TokenWithALineBreakIsRefusedAndTheEarlierLoginKept) {
    std::filesystem::create_directories(home_.path() + "/.korvel");
    const std::string earlier = R"({"access_token":"earlier-token"})";
    test::writeFile(credentialsPath(), earlier);
    script({pollAnswer(R"({"success":true,"data":{"access_token":"tok\r\nX-Injected: 1"}})")});
    ConsoleCapture console;

    const Status result = login(console);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "invalid login answer: access token contains a control character");
    EXPECT_EQ(test::readFile(credentialsPath()), earlier);
}

// fakeNow plus the largest int64 lifetime would overflow; the stored expiry is held at
// 9223372036854775807 instead.
TEST_F(AuthLoginTest, LifetimeBeyondTheRangeOfTimeIsClampedNotWrappedIntoThePast) {
    script({pollAnswer(R"({"success":true,"data":{"access_token":"t","expires_in":9223372036854775807}})")});
    ConsoleCapture console;
    ASSERT_TRUE(login(console).has_value());
    EXPECT_EQ(test::readFile(credentialsPath()),
              "{\n  \"access_token\": \"t\",\n  \"expires_at\": 9223372036854775807\n}");
}

TEST_F(AuthLoginTest, QuietKeepsTheCodeAndTheAttemptsButNotTheStatusLines) {
    script({pollAnswer(grantBody)});
    ConsoleCapture console;
    console.options().quietOutput = true;
    ASSERT_TRUE(login(console).has_value());
    // Quiet drops the initiating line and the success message but keeps the code block and the
    // attempt lines; only the blank line before the success message remains after them.
    EXPECT_EQ(console.out(), codeBlock + countdown(1) + resultLine(Line::Authorized, 1) + "\n");
}

// NO_COLOR: the code block, the countdown redraws and every result mark
// come out byte for byte the same, only without their colour codes.
TEST_F(AuthLoginTest, WithoutColourTheLoginWritesTheSameTextWithoutEscapes) {
    // The same answers are scripted twice because the first login uses up each one-shot row.
    const std::vector<json> polls{pollAnswer(pendingBody), pollAnswer(500, "{}"), pollAnswer(grantBody)};
    script(polls);
    ConsoleCapture coloured;
    ASSERT_TRUE(login(coloured).has_value());
    script(polls);
    ConsoleCapture plain;
    plain.get().colour = false;
    ASSERT_TRUE(login(plain).has_value());
    // The plain run holds no escape byte at all, yet differs from the coloured one, so colour
    // really was on in the first run.
    EXPECT_EQ(plain.out().find('\033'), std::string::npos);
    EXPECT_EQ(plain.out(), test::withoutColour(coloured.out()));
    EXPECT_NE(plain.out(), coloured.out());
}

// --color auto with standard output no terminal: no redraw and no colour,
// each attempt one line as a terminal would end up showing it; the wait
// before each poll is as long as ever.
TEST_F(AuthLoginTest, UnderAutoOffATerminalEachAttemptIsOnePlainLine) {
    // A pending answer, a server error and a grant give one line of each kind, so every mark is
    // checked without its colour or redraws.
    script({pollAnswer(pendingBody), pollAnswer(500, "oops"), pollAnswer(grantBody)});
    ConsoleCapture console;
    console.get().useColour(ColourMode::Auto);
    ASSERT_TRUE(login(console).has_value());
    EXPECT_EQ(console.out(), "→ Initiating authentication...\n" + test::withoutColour(codeBlock) +
                                 "… Attempt 1/3: Not yet authorized\n"
                                 "✗ Attempt 2/3: Network error\n"
                                 "✓ Attempt 3/3: Authorized!\n"
                                 "\n✓ Successfully authenticated as ana@example.com\n");
    // Without redraws each attempt waits as a single fifteen-second sleep, the same total as
    // fifteen one-second sleeps.
    EXPECT_EQ(sleeps_, (std::vector<std::int64_t>{15, 15, 15}));
}

TEST_F(AuthLoginTest, VerboseTracesBothRequestsWithoutTheToken) {
    // Credentials with a token are written first so that, if any request sends one, the test can
    // check that it never reaches the trace.
    sandbox_->writeCredentials(home_.path());
    script({pollAnswer(grantBody)});
    ConsoleCapture console;
    console.options().verboseOutput = true;
    ASSERT_TRUE(login(console).has_value());
    const std::string err = console.err();
    EXPECT_NE(err.find("[DEBUG] POST " + sandbox_->url() + "/cli/auth/init\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[DEBUG] GET " + sandbox_->url() + "/cli/auth/poll?device_code=" + escapedDeviceCode + "\n"),
              std::string::npos)
        << err;
    // The authorization header is traced with a placeholder in place of its value.
    EXPECT_NE(err.find("[DEBUG] Auth: Bearer [TOKEN]\n"), std::string::npos);
    EXPECT_EQ(err.find(sandbox_->token()), std::string::npos);
}

TEST_F(AuthLoginTest, FailedLoginLeavesExistingCredentialsAlone) {
    sandbox_->writeCredentials(home_.path());
    const std::string before = test::readFile(credentialsPath());
    // A body with only an error field, no success flag, is still read as a denial.
    script({pollAnswer(R"({"error":"access_denied"})")});
    ConsoleCapture console;
    const Status result = login(console);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "authorization denied");
    EXPECT_EQ(test::readFile(credentialsPath()), before);
}

TEST_F(AuthLoginTest, InitFailuresStopBeforeTheCodeIsShown) {
    // Each case is an init answer with its expected error: a server error with an error text, an
    // expired session, JSON cut short, and success false.
    const std::vector<std::pair<json, std::string>> cases{
        {{{"status", 503}, {"body", R"({"error":"maintenance"})"}}, "failed to initiate auth: maintenance"},
        {{{"status", 401}, {"body", "{}"}},
         "failed to initiate auth: Authentication expired. Run 'korvel auth' to re-login"},
        {{{"status", 200}, {"body", "{\"success\":true,"}},
         "failed to parse response: unexpected end of JSON input"},
        {{{"status", 200}, {"body", R"({"success":false,"data":{"device_code":"x"}})"}}, "auth init failed"},
    };
    for (const auto& [answer, error] : cases) {
        SCOPED_TRACE(error);
        // Method and path are added here so every case is an init fault; no poll is scripted
        // because none should be sent.
        json fault = answer;
        fault["method"] = "POST";
        fault["path"] = "/cli/auth/init";
        sandbox_->setFaults(json::array({fault}));
        ConsoleCapture console;
        const Status result = login(console);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), error);
        // Only the initiating line is printed and no sleep happens, so the code block and
        // countdown never appear after a failed init.
        EXPECT_EQ(console.out(), "\033[34m→ \033[0mInitiating authentication...\n");
        EXPECT_TRUE(sleeps_.empty());
    }
}

TEST_F(AuthLoginTest, UnwritableCredentialsFailWithoutLeavingAPartialFile) {
    // As root no permission bit stops a write, so the path itself is made
    // impossible: a directory where the file belongs.
    std::filesystem::create_directories(credentialsPath());
    script({pollAnswer(grantBody)});
    ConsoleCapture console;
    const Status result = login(console);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().text().starts_with("failed to save credentials: ")) << result.error().text();
    EXPECT_FALSE(console.out().ends_with("Successfully authenticated as \033[36mana@example.com\033[0m\n"));
    // The config directory must hold nothing but the directory named credentials, so no temporary
    // or half-written file is left beside it.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(home_.path() + "/.korvel")) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"credentials"});
    EXPECT_TRUE(std::filesystem::is_directory(credentialsPath()));
}

TEST_F(AuthLoginTest, ConfigDirectoryThatIsAFileFailsTheSave) {
    // A plain file where the config directory belongs makes the save fail, and the file's contents
    // must survive untouched.
    test::writeFile(home_.path() + "/.korvel", "not a directory");
    script({pollAnswer(grantBody)});
    ConsoleCapture console;
    const Status result = login(console);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().text().starts_with("failed to save credentials: ")) << result.error().text();
    EXPECT_EQ(test::readFile(home_.path() + "/.korvel"), "not a directory");
}

}  // namespace
}  // namespace korvel::cli

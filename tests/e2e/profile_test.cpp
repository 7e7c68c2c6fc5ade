// Profiles as a user runs them: korvel against two sandboxes, one account
// each, with the login, address and token of each profile kept apart.
//
// A run that must find its address in a profile cannot be given
// KORVEL_API_URL, so it runs korvel-loopback, whose built-in address is a
// closed loopback port: a mistake then fails on this machine.
#include <chrono>
#include <filesystem>
#include <sys/stat.h>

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
using korvel::test::requestLines;
using korvel::test::RunOptions;
using korvel::test::RunResult;
using korvel::test::runKorvel;
using korvel::test::runProgram;
using korvel::test::SandboxProcess;
using korvel::test::TempDir;
using korvel::test::writeFile;

using Env = std::map<std::string, std::string>;

constexpr const char* kDemoEmail = "demo@korvel.test";
constexpr const char* kTeamEmail = "team@korvel.test";
// The demo sandbox accepts SandboxProcess's own token; the team sandbox
// accepts only this one, so a token sent to the wrong account is refused.
constexpr const char* kTeamToken = "team-sandbox-token";

const std::string kRefused = "The service refused this token; nothing was stored";

// Returns only the permission bits (mask 07777), so results compare directly with octal values
// such as 0600. lstat reports a symlink's own mode, not its target's. If lstat fails, the EXPECT
// records it and the zeroed struct yields 0, so the caller's mode check fails too.
int modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<int>(st.st_mode & 07777);
}

// Runs korvel-loopback from `home` with no KORVEL_API_URL at all, whatever
// `env` holds.
RunResult runLoopback(const std::string& home, const std::vector<std::string>& args, Env env = {},
                      std::optional<std::string> input = std::nullopt) {
    // Dropping KORVEL_API_URL means every address must come from the profile. With it present, the
    // environment would override the profile's address, as
    // KorvelApiUrlStillBeatsTheProfilesAddress shows for the shipped binary.
    env.erase("KORVEL_API_URL");
    // HOME is set after the caller's env is copied, so a caller cannot point a run outside this
    // test's temporary home.
    env["HOME"] = home;
    RunOptions options;
    options.env = std::move(env);
    options.input = std::move(input);
    return runProgram(KORVEL_LOOPBACK_BINARY, args, options);
}

// Builds the message attached to a failed assertion: exit status plus both streams, so the whole
// run is visible.
std::string describe(const RunResult& result) {
    return "status " + std::to_string(result.status) + "\nstdout:\n" + result.out + "\nstderr:\n" + result.err;
}

// The two sandboxes are static and started once for the suite, while each test gets a fresh
// TempDir home. Profile files therefore never carry between tests, but request logs would, which
// is why SetUp clears them.
class Profiles : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        demo_ = std::make_unique<SandboxProcess>();
        // The team sandbox gets its own seed and token, so its data and its accepted token both
        // differ from the demo sandbox's.
        team_ = std::make_unique<SandboxProcess>(std::vector<std::string>{"--seed", "team", "--token", kTeamToken});
    }
    static void TearDownTestSuite() {
        demo_.reset();
        team_.reset();
    }

protected:
    // Every "no request was sent" check depends on these logs starting empty, because the
    // sandboxes outlive each test.
    void SetUp() override {
        demo_->clearRequests();
        team_->clearRequests();
    }

    RunResult loopback(const std::vector<std::string>& args, Env env = {},
                       std::optional<std::string> input = std::nullopt) const {
        return runLoopback(home_.path(), args, std::move(env), std::move(input));
    }

    // Adds a profile for the sandbox and logs it in with `token`.
    void addLoggedIn(const std::string& name, const SandboxProcess& sandbox, const std::string& token) const {
        // `profile add` stores the address; the login then reads the token from standard input,
        // ending in a newline as piped input would. A failed ASSERT here returns only from this
        // helper, so the calling test keeps running.
        const RunResult added = loopback({"profile", "add", name, "--api-url", sandbox.url()});
        ASSERT_EQ(added.status, 0) << describe(added);
        const RunResult login = loopback({"--profile", name, "auth", "--with-token"}, {}, token + "\n");
        ASSERT_EQ(login.status, 0) << describe(login);
    }

    // Each login's check is a request: the logs start empty after it.
    void addTwoAccounts() const {
        // Each sandbox accepts only its own token, so swapping the two tokens would make both
        // logins fail.
        addLoggedIn("demo", *demo_, demo_->token());
        addLoggedIn("team", *team_, kTeamToken);
        demo_->clearRequests();
        team_->clearRequests();
    }

    // ~/.korvel inside the test home holds the default profile's files; named profiles live under
    // profiles/<name>.
    std::string korvelDir() const { return home_.path() + "/.korvel"; }
    std::string profileDir(const std::string& name) const { return korvelDir() + "/profiles/" + name; }

    // Declared static inline so they can be defined in the class and shared by every test. home_
    // is per test, because gtest builds a new fixture for each one.
    static inline std::unique_ptr<SandboxProcess> demo_;
    static inline std::unique_ptr<SandboxProcess> team_;
    TempDir home_;
};

// --- auth --with-token ---------------------------------------------------

TEST_F(Profiles, WithTokenStoresAnAcceptedTokenOwnerOnlyAndNeverShowsIt) {
    // The shipped binary is used here with the address taken from the environment, because no
    // named profile is involved.
    const Env env = korvel::test::korvelEnvironment(home_.path(), demo_->url());
    // Standard input is a pipe here, as in `echo $TOKEN | korvel auth --with-token`;
    // the trace of --verbose is where a token would most likely show.
    const RunResult login = runKorvel({"auth", "--with-token", "--verbose"}, {env, "  " + demo_->token() + "  \n"});
    ASSERT_EQ(login.status, 0) << describe(login);
    // Seeing the account's email proves the service accepted the token. The token itself must be
    // absent from both streams, even with --verbose on.
    EXPECT_NE(login.out.find(kDemoEmail), std::string::npos) << login.out;
    EXPECT_EQ(login.out.find(demo_->token()), std::string::npos) << login.out;
    EXPECT_EQ(login.err.find(demo_->token()), std::string::npos) << login.err;

    // A login without a profile goes to ~/.korvel/credentials, the default profile's file. It must
    // be owner read/write only and hold the token and email as JSON.
    const std::string path = korvelDir() + "/credentials";
    EXPECT_EQ(modeOf(path), 0600);
    const json stored = json::parse(readFile(path));
    EXPECT_EQ(stored["access_token"], demo_->token());
    EXPECT_EQ(stored["email"], kDemoEmail);

    const RunResult status = runKorvel({"auth", "status"}, {env, std::nullopt});
    EXPECT_EQ(status.status, 0);
    // For the default profile the status is a single line, with none of the Profile, API URL or
    // Token lines that a named profile prints.
    EXPECT_EQ(status.out, kOkMark + "Authenticated as " + kCyan + kDemoEmail + kReset + " (role: user)\n");
}

TEST_F(Profiles, WithTokenStoresNothingWhenTheServiceRefusesTheToken) {
    const Env env = korvel::test::korvelEnvironment(home_.path(), demo_->url());
    const std::string path = korvelDir() + "/credentials";
    // Two passes: one with no earlier login and one over a stored login. Together they check that
    // a refused token neither creates the file nor overwrites it.
    for (const bool loggedInBefore : {false, true}) {
        SCOPED_TRACE(loggedInBefore ? "over an existing login" : "with no login");
        // Both passes share one home, so each pass starts by wiping ~/.korvel.
        std::filesystem::remove_all(korvelDir());
        if (loggedInBefore) demo_->writeCredentials(home_.path());
        // `before` is read even when the file is missing, so the equality check after the run
        // covers both passes the same way.
        const std::string before = readFile(path);

        const RunResult login = runKorvel({"auth", "--with-token", "--verbose"}, {env, std::string("not-a-token\n")});
        EXPECT_EQ(login.status, 1) << describe(login);
        EXPECT_NE(login.err.find(kRefused), std::string::npos) << login.err;
        // The refused token is never echoed back on either stream.
        EXPECT_EQ(login.out.find("not-a-token"), std::string::npos) << login.out;
        EXPECT_EQ(login.err.find("not-a-token"), std::string::npos) << login.err;
        // No file may appear in the first pass, and the old file must remain in the second.
        EXPECT_EQ(std::filesystem::exists(path), loggedInBefore);
        EXPECT_EQ(readFile(path), before);
    }
}

// --- two accounts side by side -------------------------------------------

TEST_F(Profiles, EachProfileTalksToItsOwnAccount) {
    addTwoAccounts();
    const RunResult demoList = loopback({"--profile", "demo", "service", "list"});
    const RunResult teamList = loopback({"--profile", "team", "service", "list"});
    ASSERT_EQ(demoList.status, 0) << describe(demoList);
    ASSERT_EQ(teamList.status, 0) << describe(teamList);
    // "CI Runner" exists only in the team account and "Web Production" only in demo's, so these
    // names reveal which account answered each list.
    EXPECT_NE(teamList.out.find("CI Runner"), std::string::npos) << teamList.out;
    EXPECT_EQ(demoList.out.find("CI Runner"), std::string::npos) << demoList.out;
    EXPECT_NE(demoList.out.find("Web Production"), std::string::npos) << demoList.out;

    // Each tuple pairs a profile name with its sandbox and expected email, so one loop body checks
    // both accounts.
    for (const auto& [name, sandbox, email] :
         {std::tuple{"demo", demo_.get(), kDemoEmail}, std::tuple{"team", team_.get(), kTeamEmail}}) {
        SCOPED_TRACE(name);
        const RunResult status = loopback({"--profile", name, "auth", "status"});
        EXPECT_EQ(status.status, 0);
        EXPECT_EQ(status.out, kOkMark + "Authenticated as " + kCyan + email + kReset + " (role: user)\n" +
                                  "  Profile: " + name + "\n  API URL: " + sandbox->url() + "\n" +
                                  "  Token:   credentials file of profile '" + name + "'\n");

        // The JSON form repeats the text fields, and its token_source value is exactly the text of
        // the Token line.
        const RunResult asJSON = loopback({"--profile", name, "auth", "status", "-o", "json"});
        ASSERT_EQ(asJSON.status, 0) << describe(asJSON);
        EXPECT_EQ(json::parse(asJSON.out), (json{{"authenticated", true},
                                                  {"email", email},
                                                  {"role", "user"},
                                                  {"profile", name},
                                                  {"api_url", sandbox->url()},
                                                  {"token_source", "credentials file of profile '" + std::string(name) + "'"}}));
        // Each named profile keeps its own credentials file, readable by the owner only.
        EXPECT_EQ(modeOf(profileDir(name) + "/credentials"), 0600);
    }
    // The default profile's login was never touched.
    EXPECT_FALSE(std::filesystem::exists(korvelDir() + "/credentials"));
}

TEST_F(Profiles, ListShowsEveryProfileWithItsLoginAndTheCurrentOne) {
    addTwoAccounts();
    ASSERT_EQ(loopback({"profile", "use", "team"}).status, 0);

    const RunResult listed = loopback({"profile", "list", "-o", "json"});
    ASSERT_EQ(listed.status, 0) << describe(listed);
    // JSON array equality is order-sensitive, so this fixes the order: default first, then named
    // profiles. Default shows the loopback binary's built-in address and an empty email because it
    // was never logged in.
    EXPECT_EQ(json::parse(listed.out),
              (json{{{"name", "default"}, {"current", false}, {"api_url", "http://127.0.0.1:9"}, {"email", ""}},
                    {{"name", "demo"}, {"current", false}, {"api_url", demo_->url()}, {"email", kDemoEmail}},
                    {{"name", "team"}, {"current", true}, {"api_url", team_->url()}, {"email", kTeamEmail}}}));

    const RunResult table = loopback({"profile", "list"});
    ASSERT_EQ(table.status, 0) << describe(table);
    // Splits stdout into lines ending in '\n'; any trailing text without a newline is dropped.
    // Four lines are expected for three profiles.
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = table.out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(table.out.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 4u) << table.out;
    // Matches the name with a space on each side, so one profile name cannot match inside another.
    // If no line matches, the empty string makes the following NE checks fail.
    const auto rowOf = [&](const std::string& name) {
        for (const auto& line : lines) {
            if (line.find(" " + name + " ") != std::string::npos) return line;
        }
        return std::string();
    };
    EXPECT_NE(rowOf("demo").find(kDemoEmail), std::string::npos) << table.out;
    EXPECT_NE(rowOf("team").find(kTeamEmail), std::string::npos) << table.out;
    // '*' marks the current profile and must appear on the team row only.
    EXPECT_NE(rowOf("team").find('*'), std::string::npos) << table.out;
    EXPECT_EQ(rowOf("demo").find('*'), std::string::npos) << table.out;
    EXPECT_EQ(rowOf("default").find('*'), std::string::npos) << table.out;
}

TEST_F(Profiles, LogoutOfOneProfileLeavesTheOtherLoggedIn) {
    addTwoAccounts();
    const RunResult logout = loopback({"--profile", "demo", "auth", "logout"});
    ASSERT_EQ(logout.status, 0) << describe(logout);
    // Logout removes only the demo profile's credentials file; the team profile's login is checked
    // next.
    EXPECT_FALSE(std::filesystem::exists(profileDir("demo") + "/credentials"));

    const RunResult team = loopback({"--profile", "team", "auth", "status"});
    EXPECT_NE(team.out.find("Authenticated as " + kCyan + kTeamEmail), std::string::npos) << team.out;
    const RunResult demo = loopback({"--profile", "demo", "auth", "status"});
    EXPECT_NE(demo.out.find("Not authenticated"), std::string::npos) << demo.out;
}

TEST_F(Profiles, TheFlagBeatsTheEnvironmentWhichBeatsTheStoredChoice) {
    addTwoAccounts();
    // Runs `auth status -o json` after the given flags and returns the email. "(none)" stands in
    // when the JSON has no email key, which is the case for the never-logged-in default profile.
    const auto whoAmI = [&](const std::vector<std::string>& flags, const Env& env) {
        std::vector<std::string> args = flags;
        args.insert(args.end(), {"auth", "status", "-o", "json"});
        const RunResult result = loopback(args, env);
        EXPECT_EQ(result.status, 0) << describe(result);
        return json::parse(result.out).value("email", std::string("(none)"));
    };
    const std::vector<std::string> none;
    const std::vector<std::string> flagDemo{"--profile", "demo"};
    // The team flag uses the `--profile=name` spelling, so both flag spellings are covered.
    const std::vector<std::string> flagTeam{"--profile=team"};

    // No choice anywhere: the default profile, with no login.
    EXPECT_EQ(whoAmI(none, {}), "(none)");

    ASSERT_EQ(loopback({"profile", "use", "team"}).status, 0);
    // `profile use` records the choice as the name plus a newline.
    EXPECT_EQ(readFile(korvelDir() + "/current-profile"), "team\n");
    EXPECT_EQ(whoAmI(none, {}), kTeamEmail);
    // Order traced below: the stored choice is team, yet KORVEL_PROFILE=demo wins; a demo flag
    // wins; a team flag beats KORVEL_PROFILE=demo; and KORVEL_PROFILE=default picks default over
    // the stored team.
    EXPECT_EQ(whoAmI(none, {{"KORVEL_PROFILE", "demo"}}), kDemoEmail);
    EXPECT_EQ(whoAmI(flagDemo, {}), kDemoEmail);
    EXPECT_EQ(whoAmI(flagTeam, {{"KORVEL_PROFILE", "demo"}}), kTeamEmail);
    EXPECT_EQ(whoAmI(none, {{"KORVEL_PROFILE", "default"}}), "(none)");

    ASSERT_EQ(loopback({"profile", "use", "demo"}).status, 0);
    EXPECT_EQ(whoAmI(none, {}), kDemoEmail);
    // Choosing default with `profile use` returns runs to the profile with no login.
    ASSERT_EQ(loopback({"profile", "use", "default"}).status, 0);
    EXPECT_EQ(whoAmI(none, {}), "(none)");
}

TEST_F(Profiles, AMissingProfileIsAnErrorNeverAnotherAccount) {
    addTwoAccounts();
    // The same missing name is given once by flag and once by KORVEL_PROFILE. Neither may fall
    // back to the current or default profile.
    for (const auto& [args, env] : {std::pair{std::vector<std::string>{"--profile", "ghost", "service", "list"}, Env{}},
                                    std::pair{std::vector<std::string>{"service", "list"}, Env{{"KORVEL_PROFILE", "ghost"}}}}) {
        const RunResult result = loopback(args, env);
        EXPECT_NE(result.status, 0) << describe(result);
        EXPECT_NE(result.err.find("profile 'ghost' does not exist"), std::string::npos) << result.err;
    }
    // Empty logs on both sandboxes show the error comes before any request is made.
    EXPECT_TRUE(requestLines(*demo_).empty());
    EXPECT_TRUE(requestLines(*team_).empty());
}

// `--profile "$P"` with P unset names no profile: that is a mistake, not a
// request for whichever profile is current.
TEST_F(Profiles, AnEmptyProfileFlagIsRefusedRatherThanTheCurrentProfileUsed) {
    addTwoAccounts();
    // Team is made current so that any fallback to the current profile would show up as a request
    // in the team sandbox's log.
    ASSERT_EQ(loopback({"profile", "use", "team"}).status, 0);
    // Both spellings of an empty value are tried.
    for (const auto& flag : {std::vector<std::string>{"--profile", ""}, std::vector<std::string>{"--profile="}}) {
        std::vector<std::string> args = flag;
        args.insert(args.end(), {"service", "list"});
        const RunResult result = loopback(args);
        EXPECT_NE(result.status, 0) << describe(result);
        EXPECT_NE(result.err.find("invalid profile name"), std::string::npos) << result.err;
    }
    EXPECT_TRUE(requestLines(*team_).empty());
}

TEST_F(Profiles, KorvelApiUrlStillBeatsTheProfilesAddress) {
    addTwoAccounts();
    // The shipped korvel, sent to the demo sandbox by the environment while
    // the team profile names the team sandbox.
    Env env = korvel::test::korvelEnvironment(home_.path(), demo_->url());
    // The shipped binary is required because korvel-loopback drops KORVEL_API_URL.
    const RunResult status = runKorvel({"--profile", "team", "auth", "status"}, {env, std::nullopt});
    EXPECT_EQ(status.status, 0) << describe(status);
    EXPECT_NE(status.out.find("  API URL: " + demo_->url() + "\n"), std::string::npos) << status.out;
    // The team token means nothing to the demo account.
    EXPECT_NE(status.out.find("Token expired or invalid"), std::string::npos) << status.out;
    // Exactly one request, an identity check, reaches demo, and none reaches team.
    EXPECT_EQ(requestLines(*demo_), std::vector<std::string>{"GET /auth/me"});
    EXPECT_TRUE(requestLines(*team_).empty());
}

// --- the default profile is the files korvel always read -----------------

TEST_F(Profiles, TheDefaultProfileReadsTheFilesWrittenBeforeProfiles) {
    // Credentials and config.json go straight into ~/.korvel with no profiles directory, the
    // layout the default profile reads.
    demo_->writeCredentials(home_.path());
    writeFile(korvelDir() + "/config.json", json{{"api_url", demo_->url()}}.dump());
    const std::string loggedIn = kOkMark + "Authenticated as " + kCyan + kDemoEmail + kReset + " (role: user)\n";
    // For the default profile the JSON holds only authenticated, email and role; named profiles
    // add profile, api_url and token_source.
    const std::string loggedInJSON =
        std::string("{\n  \"authenticated\": true,\n  \"email\": \"") + kDemoEmail + "\",\n  \"role\": \"user\"\n}\n";
    // Naming the default profile is the same as naming none.
    for (const auto& [flags, env] : {std::pair{std::vector<std::string>{}, Env{}},
                                     std::pair{std::vector<std::string>{"--profile", "default"}, Env{}},
                                     std::pair{std::vector<std::string>{}, Env{{"KORVEL_PROFILE", "default"}}}}) {
        // The KORVEL_PROFILE case also has empty flags, so its trace reads "no flag".
        SCOPED_TRACE(flags.empty() ? "no flag" : "--profile default");
        std::vector<std::string> args = flags;
        args.insert(args.end(), {"auth", "status"});
        const RunResult status = loopback(args, env);
        EXPECT_EQ(status.status, 0);
        EXPECT_EQ(status.out, loggedIn);
        EXPECT_EQ(status.err, "");
        // --json is placed after the command; global options are accepted in any position.
        args.push_back("--json");
        EXPECT_EQ(loopback(args, env).out, loggedInJSON);
    }
    // With no choice made, the list reaches demo only through config.json, since the built-in
    // address is a closed port.
    const RunResult list = loopback({"service", "list"});
    EXPECT_EQ(list.status, 0) << describe(list);
    EXPECT_NE(list.out.find("Web Production"), std::string::npos) << list.out;
}

// --- token_command -------------------------------------------------------

TEST_F(Profiles, ATokenCommandLogsInInPlaceOfTheStoredLogin) {
    // No login is made for this profile. `printf %s` prints the token with no trailing newline.
    ASSERT_EQ(loopback({"profile", "add", "cmd", "--api-url", demo_->url()}).status, 0);
    ASSERT_EQ(loopback({"profile", "set", "cmd", "token_command", "printf %s " + demo_->token()}).status, 0);
    const RunResult status = loopback({"--profile", "cmd", "auth", "status"});
    EXPECT_EQ(status.status, 0) << describe(status);
    EXPECT_NE(status.out.find("Authenticated as " + kCyan + kDemoEmail), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("  Token:   token_command of profile 'cmd'\n"), std::string::npos) << status.out;
    const RunResult list = loopback({"--profile", "cmd", "service", "list"});
    EXPECT_EQ(list.status, 0) << describe(list);
    EXPECT_NE(list.out.find("Web Production"), std::string::npos) << list.out;
    // A token from the command is used but never written to the profile's credentials file.
    EXPECT_FALSE(std::filesystem::exists(profileDir("cmd") + "/credentials"));
}

TEST_F(Profiles, AFailingTokenCommandFailsTheCommandAndSendsNothing) {
    struct Case {
        std::string command;
        std::string why;
    };
    // The cases are a command that runs too long, one that exits 1, and one whose output holds a
    // control byte. Each `why` is text expected in stderr.
    const std::vector<Case> cases{
        {"sleep 10", "timed out after"},
        {"false", "exited with status 1"},
        {"printf 'ab\\001cd'", "control character"},
    };
    // A stored login beside the command is never used in its place.
    addLoggedIn("cmd", *demo_, demo_->token());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared per case so each empty-log check covers only that case's run.
        demo_->clearRequests();
        ASSERT_EQ(loopback({"profile", "set", "cmd", "token_command", c.command}).status, 0);
        // Only the sleeping case could approach the limit; the other cases end at once.
        const auto start = std::chrono::steady_clock::now();
        const RunResult result = loopback({"--profile", "cmd", "service", "list"});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_NE(result.err.find("token_command of profile 'cmd'"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.why), std::string::npos) << result.err;
        // Nothing was sent, so the failure happens before any request.
        EXPECT_TRUE(requestLines(*demo_).empty());
        // The 5-second limit stopped the command long before it was done.
        EXPECT_LT(took, std::chrono::seconds(9));
    }
}

TEST_F(Profiles, KorvelTokenBeatsATokenCommandWhichBeatsTheStoredLogin) {
    addLoggedIn("cmd", *demo_, demo_->token());
    // A command whose token the service refuses: the stored login, which it
    // would accept, is not used.
    ASSERT_EQ(loopback({"profile", "set", "cmd", "token_command", "printf stale-token"}).status, 0);
    // The demo sandbox refuses "stale-token", yet the Token line still names token_command. The
    // valid stored login is therefore not used as a fallback.
    const RunResult fromCommand = loopback({"--profile", "cmd", "auth", "status"});
    EXPECT_NE(fromCommand.out.find("Token expired or invalid"), std::string::npos) << fromCommand.out;
    EXPECT_NE(fromCommand.out.find("  Token:   token_command of profile 'cmd'\n"), std::string::npos);

    ASSERT_EQ(loopback({"profile", "set", "cmd", "token_command", "false"}).status, 0);
    // The command is set to `false`, which exits 1. A successful status here shows KORVEL_TOKEN
    // takes over without the command's failure ending the run.
    const RunResult fromEnvironment = loopback({"--profile", "cmd", "auth", "status"}, {{"KORVEL_TOKEN", demo_->token()}});
    EXPECT_EQ(fromEnvironment.status, 0) << describe(fromEnvironment);
    EXPECT_NE(fromEnvironment.out.find("Authenticated as " + kCyan + kDemoEmail), std::string::npos)
        << fromEnvironment.out;
    EXPECT_NE(fromEnvironment.out.find("  Token:   KORVEL_TOKEN environment variable\n"), std::string::npos);
}

// --- read-only profiles --------------------------------------------------

TEST_F(Profiles, AReadOnlyProfileRefusesEveryChangeBeforeAnyRequest) {
    addLoggedIn("ro", *demo_, demo_->token());
    ASSERT_EQ(loopback({"profile", "set", "ro", "read_only", "true"}).status, 0);
    // Every change passes --yes where it would prompt, so the refusal cannot be mistaken for a
    // declined prompt. Each entry has at least two words, because the trace reads words[1].
    const std::vector<std::vector<std::string>> changes{
        {"start", "web-prod"},
        {"stop", "web-prod"},
        {"delete", "web-prod", "--yes"},
        {"service", "create", "--name", "new-box", "--cpu", "2", "--yes"},
        {"service", "upgrade", "web-prod", "--cpu", "4", "--yes"},
        {"service", "extend", "web-prod", "--months", "3", "--yes"},
        {"credit", "add", "100", "--yes"},
        {"domain", "enable", "db-staging", "--yes"},
        {"domain", "add", "web-prod", "blog.example.com"},
        {"domain", "remove", "shop.example.com", "--yes"},
        {"exec", "web-prod", "--", "true"},
        {"shell", "web-prod"},
        {"console", "web-prod"},
    };
    for (const auto& words : changes) {
        std::vector<std::string> args{"--profile", "ro"};
        args.insert(args.end(), words.begin(), words.end());
        SCOPED_TRACE(words[0] + " " + words[1]);
        // Cleared per command so each empty-log check is that command's alone.
        demo_->clearRequests();
        const RunResult result = loopback(args);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_NE(result.err.find("profile 'ro' is read-only"), std::string::npos) << result.err;
        EXPECT_TRUE(requestLines(*demo_).empty()) << ::testing::PrintToString(requestLines(*demo_));
    }

    // Looking is no change, and neither is a dry run, whose look-ups go out
    // but whose order does not.
    demo_->clearRequests();
    EXPECT_EQ(loopback({"--profile", "ro", "service", "list"}).status, 0);
    const RunResult dryRun = loopback({"--profile", "ro", "service", "extend", "web-prod", "--months", "3", "--dry-run"});
    EXPECT_EQ(dryRun.status, 0) << describe(dryRun);
    // Only the method is checked: any POST line means the change was sent.
    for (const auto& line : requestLines(*demo_)) EXPECT_FALSE(line.starts_with("POST")) << line;
}

// --- names, files and removal --------------------------------------------

TEST_F(Profiles, NamesThatCouldFormAPathAreRefused) {
    // Covers path separators, dot names, 65 characters, a space and non-ASCII. The final check
    // accepts 64 characters, placing the limit between the two.
    const std::vector<std::string> names{"../x", "a/b", ".", "..", std::string(65, 'a'), "a b", "é"};
    for (const auto& name : names) {
        SCOPED_TRACE("'" + name + "'");
        const RunResult added = loopback({"profile", "add", name});
        EXPECT_NE(added.status, 0) << describe(added);
        EXPECT_NE(added.err.find("invalid profile name"), std::string::npos) << added.err;
        // The same names are also refused as a --profile value, not only by `profile add`.
        const RunResult chosen = loopback({"--profile", name, "auth", "status"});
        EXPECT_NE(chosen.status, 0) << describe(chosen);
    }
    // The empty name is the default profile, which always exists.
    const RunResult empty = loopback({"profile", "add", ""});
    EXPECT_NE(empty.status, 0) << describe(empty);
    EXPECT_NE(empty.err.find("the default profile always exists"), std::string::npos) << empty.err;

    // Nothing was made anywhere in the home, inside ~/.korvel or beside it.
    std::vector<std::string> made;
    // Collects every non-directory entry in the home, so any file written for a refused name shows
    // up. Empty directories are not counted.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
        if (!entry.is_directory()) made.push_back(entry.path().string());
    }
    EXPECT_TRUE(made.empty()) << ::testing::PrintToString(made);
    // These are the paths "../x" would reach from the profiles directory if it were joined
    // unchecked.
    EXPECT_FALSE(std::filesystem::exists(korvelDir() + "/profiles/x"));
    EXPECT_FALSE(std::filesystem::exists(home_.path() + "/x"));

    // The longest name fits.
    EXPECT_EQ(loopback({"profile", "add", std::string(64, 'a')}).status, 0);
}

TEST_F(Profiles, ProfileFilesAreTheOwnersOnly) {
    addLoggedIn("p", *demo_, demo_->token());
    // Setting max_spend creates profile.json, and `profile use` creates current-profile, so every
    // file mode below can be checked.
    ASSERT_EQ(loopback({"profile", "set", "p", "max_spend", "500000"}).status, 0);
    ASSERT_EQ(loopback({"profile", "use", "p"}).status, 0);
    EXPECT_EQ(modeOf(korvelDir()), 0700);
    EXPECT_EQ(modeOf(korvelDir() + "/profiles"), 0700);
    EXPECT_EQ(modeOf(profileDir("p")), 0700);
    EXPECT_EQ(modeOf(profileDir("p") + "/profile.json"), 0600);
    EXPECT_EQ(modeOf(profileDir("p") + "/credentials"), 0600);
    EXPECT_EQ(modeOf(korvelDir() + "/current-profile"), 0600);
    // max_spend is stored as the JSON number 500000, not a string, and the token stays out of
    // profile.json.
    EXPECT_EQ(json::parse(readFile(profileDir("p") + "/profile.json")),
              (json{{"api_url", demo_->url()}, {"max_spend", 500000}}));
}

TEST_F(Profiles, RemoveTakesTheDirectoryAfterAYesAndNeverTheDefault) {
    addLoggedIn("gone", *demo_, demo_->token());
    // Making the profile current tests that removing it also clears the choice.
    ASSERT_EQ(loopback({"profile", "use", "gone"}).status, 0);

    // A no keeps everything.
    const RunResult kept = loopback({"profile", "remove", "gone"}, {}, std::string("n\n"));
    EXPECT_TRUE(std::filesystem::exists(profileDir("gone") + "/credentials")) << describe(kept);

    // `rm` is accepted as another name for `remove`, and --yes skips the prompt.
    const RunResult removed = loopback({"profile", "rm", "gone", "--yes"});
    EXPECT_EQ(removed.status, 0) << describe(removed);
    EXPECT_FALSE(std::filesystem::exists(profileDir("gone")));
    // The choice went with it: the next run is the default profile's.
    EXPECT_FALSE(std::filesystem::exists(korvelDir() + "/current-profile"));
    // Status still exits 0 on the default profile, which has no login at this point.
    EXPECT_EQ(loopback({"auth", "status"}).status, 0);

    // A default login is written so the refused removal can be shown to leave it in place.
    demo_->writeCredentials(home_.path());
    const RunResult refused = loopback({"profile", "remove", "default", "--yes"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("the default profile cannot be removed"), std::string::npos) << refused.err;
    EXPECT_TRUE(std::filesystem::exists(korvelDir() + "/credentials"));
}

// --- completion ----------------------------------------------------------

TEST_F(Profiles, CompletionOffersTheDefaultAndEveryNamedProfile) {
    // With no named profiles, only "default" is offered.
    EXPECT_EQ(loopback({"__complete", "profile-names"}).out, "default\n");
    ASSERT_EQ(loopback({"profile", "add", "zeta"}).status, 0);
    ASSERT_EQ(loopback({"profile", "add", "alpha"}).status, 0);
    // Not a profile: a file where the directories are.
    writeFile(korvelDir() + "/profiles/stray", "");
    // "alpha" comes before "zeta" though added later, so names are sorted with default first. The
    // stray file is not listed.
    EXPECT_EQ(loopback({"__complete", "profile-names"}).out, "default\nalpha\nzeta\n");
}

}  // namespace

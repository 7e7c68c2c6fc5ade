// The environment variables every command honours: NO_COLOR (no colour
// code anywhere, every other byte the same; --color never alike) and
// KORVEL_TOKEN (the access token in place of the credentials file).
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using nlohmann::json;
using korvel::test::RunOptions;
using korvel::test::RunResult;

// The service names its invoices and orders afresh on every run.
std::string withoutColourOrIDs(const std::string& text) {
    static const std::regex freshID("\\b(INV|ORD)-[0-9A-F]{12}\\b");
    return std::regex_replace(korvel::test::withoutColour(text), freshID, "$1-ID");
}

class Environment : public korvel::test::SandboxSuite<Environment> {
protected:
    static void SetUpTestSuite() {
        startSandbox();
        demo_ = sandbox_->state();
    }

    // korvel with more in its environment; HOME and KORVEL_API_URL stay the test's.
    RunResult korvel(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                     std::optional<std::string> input = std::nullopt) {
        RunOptions options;
        options.env = environment();
        options.env.merge(env);
        options.input = std::move(input);
        return korvel::test::runKorvel(args, options);
    }

    // Every run starts from the same account, so two runs of one command
    // can be compared byte for byte.
    static void reset(const json& faults = json::array()) {
        sandbox_->clearFaults();
        sandbox_->setState(demo_);
        if (!faults.empty()) sandbox_->setFaults(faults);
    }

    static inline json demo_;
};

struct Invocation {
    std::vector<std::string> args;
    std::optional<std::string> input;
    json faults = json::array();  // the service misbehaving for this run
};

json invoiceFor(const std::string& path) {
    return json::array({{{"path", path},
                         {"status", 200},
                         {"body", R"({"success":true,"data":{"price":50000,)"
                                  R"("invoice_url":"https://pay.korvel.test/INV-1"}})"}}});
}

// At least one run of every command word, through the paths that colour
// something: tables, details, prices, hints, prompts, status and error
// lines, help pages and the version line. No run leaves the machine: the
// update is asked only for its help.
const std::vector<Invocation> everyCommand{
    {{}},
    {{"help", "service"}},
    {{"version"}},
    {{"nope"}},
    {{"auth", "status"}},
    {{"auth", "status", "-v"}},
    {{"credit"}},
    {{"credits", "history"}},
    {{"credit", "add", "100"}},
    {{"credit", "add", "1"}},
    {{"service", "list"}},
    {{"service", "info", "web-prod"}},
    {{"service", "info", "Dev Box"}},
    {{"service", "info", "missing"}},
    {{"service", "create", "--name", "NoColour", "--cpu", "2"}, "y\n"},
    {{"service", "upgrade", "web-prod", "--cpu", "4"}, "n\n"},
    {{"service", "upgrade", "web-prod", "--cpu", "1"}},
    {{"service", "extend", "web-prod", "--months", "3", "-y"}},
    {{"service", "create", "-h"}},
    {{"shell", "db-staging"}},
    {{"console", "missing"}},
    {{"exec", "db-staging", "ls"}},
    {{"start", "db-staging"}},
    {{"stop", "web-prod"}},
    {{"delete", "devbox"}, "y\n"},
    {{"start", "db-staging", "--wait"}},
    {{"stop", "web-prod"},
     std::nullopt,
     json::array({{{"path", "/vps/action"}, {"status", 200}, {"body", R"({"success":false,"message":"busy"})"}}})},
    {{"service", "list", "-v"}},
    {{"service", "list"},
     std::nullopt,
     json::array({{{"path", "/containers/list"}, {"status", 500}, {"body", R"({"message":"down"})"}}})},
    // Invoices: an order the balance does not cover, and an upgrade and an
    // extension the service answers with an invoice.
    {{"service", "create", "--name", "Big", "--cpu", "16", "--ram", "32G", "-y"}},
    {{"service", "upgrade", "web-prod", "--cpu", "4", "-y"}, std::nullopt, invoiceFor("/vps/upgrade")},
    {{"service", "extend", "web-prod", "--months", "3", "-y"}, std::nullopt, invoiceFor("/bills/extend-subscription")},
    // Refused for want of credits.
    {{"service", "upgrade", "web-prod", "--cpu", "16", "--ram", "32G", "-y"}},
    {{"service", "extend", "web-prod", "--months", "12", "-y"}},
    {{"domain", "list", "web-prod"}},
    {{"domain", "list", "devbox"}},
    {{"domain", "enable", "devbox"}, "y\n"},
    {{"domain", "add", "web-prod", "new.example.com"}},
    {{"domain", "add", "devbox", "new.example.com"}},
    {{"domain", "verify", "www.shop.example.com"}},
    {{"domain", "remove", "old-shop.example.net"}, "y\n"},
    {{"price"}},
    {{"price", "--cpu", "2", "--ram", "2G"}},
    {{"update", "-h"}},
    {{"completion", "bash"}},
    {{"completion", "csh"}},
};

}  // namespace

TEST_F(Environment, NoColorWritesNoEscapeAndOtherwiseTheSameBytes) {
    sandbox_->writeCredentials(home_.path());
    bool anyColour = false;
    for (const auto& run : everyCommand) {
        std::string line;
        for (const auto& arg : run.args) line += arg + " ";
        SCOPED_TRACE(line);
        reset(run.faults);
        const RunResult coloured = korvel(run.args, {}, run.input);
        reset(run.faults);
        const RunResult plain = korvel(run.args, {{"NO_COLOR", "1"}}, run.input);
        EXPECT_EQ(plain.out.find('\033'), std::string::npos);
        EXPECT_EQ(plain.err.find('\033'), std::string::npos);
        EXPECT_EQ(withoutColourOrIDs(plain.out), withoutColourOrIDs(coloured.out));
        EXPECT_EQ(withoutColourOrIDs(plain.err), withoutColourOrIDs(coloured.err));
        EXPECT_EQ(plain.status, coloured.status);
        anyColour = anyColour || coloured.out != plain.out || coloured.err != plain.err;
    }
    EXPECT_TRUE(anyColour);

    // Set but empty counts as unset: colour stays on.
    reset();
    EXPECT_EQ(korvel({"version"}, {{"NO_COLOR", ""}}).out, korvel({"version"}).out);
    EXPECT_NE(korvel({"version"}).out.find('\033'), std::string::npos);
}

// --color never: not one escape on either stream, every other byte as
// with colour.
TEST_F(Environment, ColorNeverWritesNoEscapeAndOtherwiseTheSameBytes) {
    sandbox_->writeCredentials(home_.path());
    for (const auto& run : everyCommand) {
        std::vector<std::string> args{"--color", "never"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        reset(run.faults);
        const RunResult coloured = korvel(run.args, {}, run.input);
        reset(run.faults);
        const RunResult plain = korvel(args, {}, run.input);
        EXPECT_EQ(plain.out.find('\033'), std::string::npos);
        EXPECT_EQ(plain.err.find('\033'), std::string::npos);
        EXPECT_EQ(withoutColourOrIDs(plain.out), withoutColourOrIDs(coloured.out));
        EXPECT_EQ(withoutColourOrIDs(plain.err), withoutColourOrIDs(coloured.err));
        EXPECT_EQ(plain.status, coloured.status);
    }
}

TEST_F(Environment, KorvelTokenAloneLogsEveryCommandIn) {
    reset();
    const std::map<std::string, std::string> token{{"KORVEL_TOKEN", sandbox_->token()}};
    const RunResult list = korvel({"service", "list", "--json"}, token);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("\"Web Production\""), std::string::npos);
    EXPECT_EQ(sandbox_->requests().back()["headers"]["Authorization"], "Bearer [VALID]");

    const RunResult status = korvel({"auth", "status", "-v"}, token);
    EXPECT_EQ(status.out,
              "\033[36m[DEBUG] \033[0mToken source: KORVEL_TOKEN environment variable\n"
              "\033[32m✓ \033[0mAuthenticated as \033[36mdemo@korvel.test\033[0m (role: user)\n");

    // The shell's WebSocket address carries the same token.
    const RunResult shell = korvel({"shell", "db-staging"}, token);
    EXPECT_EQ(shell.err, "\033[31mError: \033[0mVPS 'db-staging' is not running (status: STOPPED)\nVPS not running\n");
}

TEST_F(Environment, KorvelTokenWinsOverTheFileAndAWrongOneGetsTheExpiredText) {
    reset();
    sandbox_->writeCredentials(home_.path());
    const RunResult wrong = korvel({"start", "db-staging"}, {{"KORVEL_TOKEN", "not-the-token"}});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "failed to fetch services: Authentication expired. Run 'korvel auth' to re-login\n");

    const RunResult status = korvel({"auth", "status"}, {{"KORVEL_TOKEN", "not-the-token"}});
    EXPECT_EQ(status.out, "\033[33m! \033[0mToken expired or invalid. Run 'korvel auth' to re-login.\n");

    // An empty variable counts as unset: the file's token is used.
    EXPECT_EQ(korvel({"start", "db-staging"}, {{"KORVEL_TOKEN", ""}}).status, 0);

    // A token that would end the header line is refused, not sent.
    sandbox_->clearRequests();
    const RunResult bad = korvel({"service", "list"}, {{"KORVEL_TOKEN", "abc\rX-Injected: 1"}});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "KORVEL_TOKEN: access token contains a control character\n");
    EXPECT_TRUE(sandbox_->requests().empty());
}

TEST_F(Environment, LogoutRemovesOnlyTheFileAndSaysTheVariableStaysInForce) {
    reset();
    sandbox_->writeCredentials(home_.path());
    const std::map<std::string, std::string> token{{"KORVEL_TOKEN", sandbox_->token()}};
    const RunResult logout = korvel({"auth", "logout"}, token);
    EXPECT_EQ(logout.status, 0);
    EXPECT_EQ(logout.out,
              "\033[32m✓ \033[0mLogged out successfully\n"
              "\033[33m! \033[0mKORVEL_TOKEN is still set and stays in force: unset it to stop using that token\n");
    EXPECT_FALSE(std::ifstream(home_.path() + "/.korvel/credentials").good());
    EXPECT_EQ(korvel({"start", "db-staging"}, token).status, 0);

    // Without the variable, logout says only what it always says.
    EXPECT_EQ(korvel({"auth", "logout"}).out, "\033[32m✓ \033[0mLogged out successfully\n");
}

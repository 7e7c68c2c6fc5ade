// The parse step of each command alone: arguments to options or a usage
// error, with nothing run and nothing printed.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/auth.hpp"
#include "cli/exec.hpp"
#include "cli/price.hpp"
#include "cli/service.hpp"
#include "cli/start_stop_delete.hpp"

namespace korvel::cli {
namespace {

struct PriceCase {
    Args args;
    pricing::VPSConfig want;
};

TEST(ParsePrice, OptionsValuesAndDefaults) {
    const PriceCase cases[] = {
        {{"--cpu", "2", "--ram", "2G", "--storage", "20G", "--bandwidth", "40"}, {2, 2048, 20, 40}},
        {{"-c", "4", "-r", "4G", "-s", "50G", "-b", "100"}, {4, 4096, 50, 100}},
        // Missing, zero and unreadable values take the defaults.
        {{"--cpu"}, {1, 512, 5, 20}},
        {{"--cpu", "0", "--ram", "0", "--storage", "0", "--bandwidth", "0"}, {1, 512, 5, 20}},
        {{"--cpu", "abc", "--bandwidth", "x"}, {1, 512, 5, 20}},
        // A bare storage number is MB, so below a GB it falls back to 5 GB.
        {{"--storage", "20"}, {1, 512, 5, 20}},
        {{"--storage", "2048"}, {1, 512, 2, 20}},
        // A negative value is priced as typed.
        {{"--cpu", "-2"}, {-2, 512, 5, 20}},
        // The value is the next argument whatever it looks like, and a later
        // option overrides an earlier one.
        {{"--cpu", "--ram", "2G"}, {1, 512, 5, 20}},
        {{"--cpu", "2", "--cpu", "3"}, {3, 512, 5, 20}},
        // Unknown words are skipped; options match whole and by case.
        {{"extra", "--CPU", "9", "--cpu=9", "-c", "2"}, {2, 512, 5, 20}},
        {{"2.5"}, {1, 512, 5, 20}},
    };
    for (const auto& c : cases) {
        const auto parsed = parsePrice(c.args);
        ASSERT_TRUE(parsed);
        EXPECT_FALSE(parsed->showTable);
        const auto& got = parsed->config;
        EXPECT_EQ(got.vcpu, c.want.vcpu) << ::testing::PrintToString(c.args);
        EXPECT_EQ(got.ramMB, c.want.ramMB) << ::testing::PrintToString(c.args);
        EXPECT_EQ(got.storageGB, c.want.storageGB) << ::testing::PrintToString(c.args);
        EXPECT_EQ(got.bandwidthMbps, c.want.bandwidthMbps) << ::testing::PrintToString(c.args);
    }
    EXPECT_TRUE(parsePrice({})->showTable);
}

TEST(ParseService, SubcommandsAndUsageErrors) {
    const struct {
        Args args;
        std::string infoName;  // empty: the list
        std::string redLine;   // empty: parses
        std::string error;
    } cases[] = {
        {{}, "", "", ""},
        {{"list"}, "", "", ""},
        {{"ls", "extra"}, "", "", ""},
        {{"info", "My VM", "extra"}, "My VM", "", ""},
        {{"info", ""}, "", "", ""},
        {{"info"}, "", "Usage: korvel service info <name>", "missing service name"},
        {{"upgrade"}, "", "Usage: korvel service upgrade <name> [options]", "missing service name"},
        {{"extend"}, "", "Usage: korvel service extend <name> [--months N]", "missing service name"},
        {{"extend", "MyVM"}, "", "Unknown service subcommand: extend", "unknown subcommand: extend"},
        {{"LIST"}, "", "Unknown service subcommand: LIST", "unknown subcommand: LIST"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseService(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        if (!c.redLine.empty()) {
            ASSERT_FALSE(parsed) << label;
            EXPECT_EQ(parsed.error().message, c.redLine);
            EXPECT_EQ(parsed.error().error.text(), c.error);
            EXPECT_FALSE(parsed.error().showHelp);
            continue;
        }
        ASSERT_TRUE(parsed) << label;
        const auto* info = std::get_if<ServiceInfoOptions>(&*parsed);
        const bool wantsInfo = c.args.size() >= 2 && c.args[0] == "info";
        ASSERT_EQ(info != nullptr, wantsInfo) << label;
        if (info != nullptr) {
            EXPECT_EQ(info->name, c.infoName);
        }
    }
}

TEST(ParseTarget, FirstArgumentIsTheNameAndNoneShowsTheHelp) {
    EXPECT_EQ(parseTarget({"MyVM"})->name, "MyVM");
    EXPECT_EQ(parseTarget({"my vm", "--force"})->name, "my vm");
    EXPECT_EQ(parseTarget({"{}%s"})->name, "{}%s");
    const auto missing = parseTarget({});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().showHelp);
    EXPECT_EQ(missing.error().message, "");
    EXPECT_EQ(missing.error().error.text(), "missing service name");
}

TEST(ParseExec, NameThenTheCommandJoinedWithSingleBlanks) {
    struct Case {
        Args args;
        std::string name;
        std::string command;
    };
    for (const auto& c : std::vector<Case>{
             {{"MyVM", "ls -la /tmp"}, "MyVM", "ls -la /tmp"},
             {{"MyVM", "ls", "-la", "/tmp"}, "MyVM", "ls -la /tmp"},
             {{"MyVM", "echo  two", "  blanks"}, "MyVM", "echo  two   blanks"},
             {{"MyVM", ""}, "MyVM", ""},
             // A help flag after the name is part of the command.
             {{"MyVM", "--help"}, "MyVM", "--help"},
         }) {
        const auto parsed = parseExec(c.args);
        ASSERT_TRUE(parsed) << c.command;
        EXPECT_EQ(parsed->name, c.name);
        EXPECT_EQ(parsed->command, c.command);
    }
    for (const auto& args : std::vector<Args>{{}, {"MyVM"}}) {
        const auto missing = parseExec(args);
        ASSERT_FALSE(missing);
        EXPECT_TRUE(missing.error().showHelp);
        EXPECT_EQ(missing.error().message, "");
        EXPECT_EQ(missing.error().error.text(), "missing arguments");
    }
}

TEST(ParseAuth, SubcommandsAndUnknownWords) {
    const struct {
        Args args;
        AuthAction want;
    } known[] = {
        {{}, AuthAction::Login},
        {{"status"}, AuthAction::Status},
        {{"status", "extra"}, AuthAction::Status},
        {{"logout"}, AuthAction::Logout},
    };
    for (const auto& c : known) EXPECT_EQ(parseAuth(c.args)->action, c.want) << ::testing::PrintToString(c.args);
    for (const std::string word : {"login", "Status", ""}) {
        const auto parsed = parseAuth({word});
        ASSERT_FALSE(parsed) << word;
        EXPECT_EQ(parsed.error().message, "Unknown auth subcommand: " + word);
        EXPECT_EQ(parsed.error().error.text(), "unknown subcommand: " + word);
    }
}

}  // namespace
}  // namespace korvel::cli

/*
 * Runs the shipped korvel binary with top-level argument forms and compares exit status, stdout
 * and stderr exactly, ANSI colour codes included. unknownCommand builds the two stderr lines every
 * unrecognised word produces, and tests append any suggestion after them. versionText builds the
 * expected version line from the build macros. The cases cover help with no command, unknown and
 * mistyped commands, help topics, version output, stray options and an empty HOME.
 */
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "process.hpp"

using korvel::test::runKorvel;

namespace {

// The first line carries a red "Error: " prefix and a capitalised message; the second repeats it
// plainly in lower case.
const std::string unknownCommand(const std::string& word) {
    return "\033[31mError: \033[0mUnknown command: " + word + "\nunknown command: " + word + "\n";
}

// The build suffix is left out only when both date and commit are "unknown"; one known value is
// enough to print it.
std::string versionText() {
    std::string text = std::string("\033[1mKorvel CLI\033[0m version \033[36m") + KORVEL_VERSION + "\033[0m";
    if (!(std::string(KORVEL_BUILD_DATE) == "unknown" && std::string(KORVEL_COMMIT) == "unknown")) {
        text += std::string(" (build ") + KORVEL_BUILD_DATE + ", commit " + KORVEL_COMMIT + ")";
    }
    return text + "\n";
}

}  // namespace

TEST(Root, NoArgumentsOrOnlyGlobalOptionsPrintTheMainHelp) {
    const auto plain = runKorvel({});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    // rfind from position 0 succeeds only at the start, so this checks the help text's opening.
    EXPECT_EQ(plain.out.rfind("\033[1mKorvel CLI\033[0m - Command-line interface for Korvel cloud services\n\n", 0), 0u);
    // Global options alone, `help`, -h and --help all print the same text as no arguments.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--json"}, {"-q", "-y", "-v"}, {"help"}, {"-h"}, {"--help"}}) {
        const auto r = runKorvel(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, plain.out) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
}

TEST(Root, UnknownCommandWritesErrorHintAndFails) {
    // Includes case variants, option-like words, a bare "--", an empty word, raw bytes and
    // printf-style specifiers. Each must be reported literally as an unknown command.
    const std::vector<std::string> words{"foo", "Service", "--JSON", "--json=true", "-qy", "--", "", std::string("\xff\xfe"), "100%s%d"};
    for (const auto& word : words) {
        const auto r = runKorvel({word});
        EXPECT_EQ(r.status, 1) << word;
        // Stdout gets only a blank line and the usage hint; everything else goes to stderr.
        EXPECT_EQ(r.out, "\nRun 'korvel help' for usage.\n") << word;
        // The word comes back as terminalSafe shows it ("\xff\xfe" as two U+FFFD).
        // Only "Service" is close to a command, and is told which last.
        const std::string suggestion = word == "Service" ? "\033[33m! \033[0mdid you mean service?\n" : "";
        EXPECT_EQ(r.err, unknownCommand(korvel::terminalSafe(word)) + suggestion) << word;
    }
}

// The suggestion comes last, after the lines an unknown command always gets.
TEST(Root, MistypedCommandIsAnsweredWithTheOneMeant) {
    const struct {
        std::string word, meant;
    } cases[] = {{"servce", "service"}, {"crdit", "credit"}, {"pric", "price"}, {"whoamii", "whoami"}};
    for (const auto& c : cases) {
        // The trailing "list" does not change the outcome.
        const auto r = runKorvel({c.word, "list"});
        EXPECT_EQ(r.status, 1) << c.word;
        EXPECT_EQ(r.out, "\nRun 'korvel help' for usage.\n") << c.word;
        EXPECT_EQ(r.err, unknownCommand(c.word) + "\033[33m! \033[0mdid you mean " + c.meant + "?\n") << c.word;
    }
}

TEST(Root, VeryLongUnknownCommandIsEchoedWhole) {
    // Linux caps one argument at 128 KiB, so a megabyte comes as several.
    const std::string word((128 << 10) - 1, 'x');
    const std::vector<std::string> args(8, word);
    const auto r = runKorvel(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, unknownCommand(word));
}

TEST(Root, UnknownHelpTopicFailsWithoutHint) {
    // "version" and "help" are commands but not help topics, and "Auth" checks case. Unlike an
    // unknown command, stdout stays empty here.
    for (const std::string topic : {"version", "help", "Auth", "nope"}) {
        const auto r = runKorvel({"help", topic, "ignored"});
        EXPECT_EQ(r.status, 1) << topic;
        EXPECT_EQ(r.out, "") << topic;
        EXPECT_EQ(r.err, unknownCommand(topic)) << topic;
    }
}

TEST(Root, VersionTextAndJSONInAnyPosition) {
    // Extra words are ignored and -q does not silence the version line.
    for (const auto& args : std::vector<std::vector<std::string>>{{"version"}, {"--version"}, {"version", "extra"}, {"-q", "version"}}) {
        const auto r = runKorvel(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, versionText());
        EXPECT_EQ(r.err, "");
    }
    // Keys appear in alphabetical order with two-space indentation.
    const std::string json = std::string("{\n  \"build_date\": \"") + KORVEL_BUILD_DATE + "\",\n  \"commit\": \"" +
                             KORVEL_COMMIT + "\",\n  \"version\": \"" + KORVEL_VERSION + "\"\n}\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"--json", "version"}, {"version", "--json"}, {"--version", "x", "--json"}}) {
        const auto r = runKorvel(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, json);
    }
}

// A word close to none of a command's options may be a global option
// mistyped: the warning names that one, and the command still runs.
TEST(Root, AStrayOptionIsWarnedAboutWithTheGlobalOptionMeant) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> without;  // the same command, the option left out
        std::string err;
    } cases[] = {
        {{"version", "--verbos"}, {"version"}, "\033[33m! \033[0munknown option --verbos (did you mean --verbose?)\n"},
        {{"version", "--short"}, {"version"}, "\033[33m! \033[0munknown option --short\n"},
        {{"price", "-c", "2", "--no-inptu"}, {"price", "-c", "2"},
         "\033[33m! \033[0munknown option --no-inptu (did you mean --no-input?)\n"},
    };
    // The warning goes to stderr only; exit status and stdout must match the run without the
    // option.
    for (const auto& c : cases) {
        const auto r = runKorvel(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_EQ(r.out, runKorvel(c.without).out) << c.args.back();
    }
}

TEST(Root, GlobalOptionsAreTakenOutWhereverTheyStand) {
    // The option after the command word never reaches the command: the
    // price calculation sees no "--json" and no "-v".
    const auto a = runKorvel({"price", "--cpu", "2", "--json", "-v"});
    const auto b = runKorvel({"--json", "-v", "price", "--cpu", "2"});
    // Both positions must give identical output on both streams.
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
}

TEST(Root, MissingHomeDirectoryIsReportedNotACrash) {
    korvel::test::RunOptions noHome;
    // HOME is set but empty. Status still exits 0, while logout and service list each fail with
    // status 1 and their own message.
    noHome.env["HOME"] = "";
    const auto status = runKorvel({"auth", "status"}, noHome);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, "\033[33m! \033[0mNot authenticated. Run 'korvel auth' to login.\n");

    const auto logout = runKorvel({"auth", "logout"}, noHome);
    EXPECT_EQ(logout.status, 1);
    EXPECT_EQ(logout.err, "failed to remove credentials: $HOME is not defined\n");

    const auto list = runKorvel({"service", "list"}, noHome);
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "not authenticated. Run 'korvel auth' to login\n");
}

// The parse step of the profile commands, of auth --with-token and of the
// global --profile option: arguments to options or a usage error, nothing
// run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/commands/auth/auth.hpp"
#include "cli/commands/profile/profile.hpp"
#include "cli/router.hpp"

namespace korvel::cli {
namespace {

// No words, "list" or "ls" list the profiles. "use", "add", "remove" and "rm" take a name, "set"
// takes name, key and value, and "unset" takes name and key. --api-url may come before or after
// the name, either as a separate word or with "=".
TEST(ParseProfile, EachSubcommandTakesItsWordsByPosition) {
    const struct {
        Args args;
        ProfileAction action;
        std::string name, key, value, apiURL;
    } cases[] = {
        {{}, ProfileAction::List, "", "", "", ""},
        {{"list"}, ProfileAction::List, "", "", "", ""},
        {{"ls"}, ProfileAction::List, "", "", "", ""},
        {{"use", "work"}, ProfileAction::Use, "work", "", "", ""},
        {{"add", "work"}, ProfileAction::Add, "work", "", "", ""},
        {{"add", "work", "--api-url", "http://127.0.0.1:8080"}, ProfileAction::Add, "work", "", "", "http://127.0.0.1:8080"},
        {{"add", "--api-url", "http://127.0.0.1:8080", "work"}, ProfileAction::Add, "work", "", "", "http://127.0.0.1:8080"},
        {{"add", "work", "--api-url=http://127.0.0.1:8080"}, ProfileAction::Add, "work", "", "", "http://127.0.0.1:8080"},
        // The last occurrence wins.
        {{"add", "work", "--api-url", "http://a", "--api-url", "http://b"}, ProfileAction::Add, "work", "", "", "http://b"},
        {{"set", "work", "max_spend", "500000"}, ProfileAction::Set, "work", "max_spend", "500000", ""},
        // A token command is one value, whatever options its words hold.
        {{"set", "work", "token_command", "pass show --clip korvel"}, ProfileAction::Set, "work", "token_command",
         "pass show --clip korvel", ""},
        {{"set", "work", "token_command", "--version"}, ProfileAction::Set, "work", "token_command", "--version", ""},
        {{"unset", "work", "api_url"}, ProfileAction::Unset, "work", "api_url", "", ""},
        {{"remove", "work"}, ProfileAction::Remove, "work", "", "", ""},
        {{"rm", "work"}, ProfileAction::Remove, "work", "", "", ""},
        // Names are checked when the command runs, not here.
        {{"use", "../x"}, ProfileAction::Use, "../x", "", "", ""},
    };
    // SCOPED_TRACE attaches the printed args to every failure in this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto parsed = parseProfile(c.args);
        // ASSERT ends the iteration before parsed is dereferenced, and it prints the parse error's
        // message.
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->action, c.action);
        EXPECT_EQ(parsed->name, c.name);
        EXPECT_EQ(parsed->key, c.key);
        EXPECT_EQ(parsed->value, c.value);
        EXPECT_EQ(parsed->apiURL, c.apiURL);
    }
}

// A missing positional word gives that subcommand's usage line with helpAsked false. "rm" shares
// the usage of "remove". In the third row the URL is consumed as the option's value, so the name
// is still missing.
TEST(ParseProfile, MissingWordsGiveTheSubcommandsUsage) {
    const struct {
        Args args;
        std::string usage;
    } cases[] = {
        {{"use"}, "Usage: korvel profile use <name>"},
        {{"add"}, "Usage: korvel profile add <name> [--api-url URL]"},
        {{"add", "--api-url", "http://127.0.0.1:8080"}, "Usage: korvel profile add <name> [--api-url URL]"},
        {{"set"}, "Usage: korvel profile set <name> <key> <value>"},
        {{"set", "work", "api_url"}, "Usage: korvel profile set <name> <key> <value>"},
        {{"unset", "work"}, "Usage: korvel profile unset <name> <key>"},
        {{"remove"}, "Usage: korvel profile remove <name>"},
        {{"rm"}, "Usage: korvel profile remove <name>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto parsed = parseProfile(c.args);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message, c.usage);
        EXPECT_FALSE(parsed.error().helpAsked);
    }
}

// The unrecognised first word is kept in unknownSubcommand so a caller can suggest a near match.
// An option-looking word such as "--api-url" counts as the subcommand when it comes first.
TEST(ParseProfile, AnUnknownSubcommandIsKeptForASuggestion) {
    for (const Args& args : {Args{"swtich", "work"}, Args{"delete", "work"}, Args{"--api-url", "x"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto parsed = parseProfile(args);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().unknownSubcommand, args.front());
    }
}

// A help flag after a subcommand that changes something asks for the help
// and never for the change.
TEST(ParseProfile, AHelpFlagNeverChangesAnything) {
    // -h or --help anywhere after the subcommand, even before the name, yields an error with
    // helpAsked set and no parsed action, so nothing runs.
    for (const Args& args : {Args{"use", "work", "--help"}, Args{"remove", "-h", "work"}, Args{"add", "work", "-h"},
                             Args{"set", "work", "read_only", "true", "--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto parsed = parseProfile(args);
        ASSERT_FALSE(parsed);
        EXPECT_TRUE(parsed.error().helpAsked);
    }
}

// No words means a plain Login, and "--with-token" selects LoginWithToken.
TEST(ParseAuth, WithTokenIsALoginOfItsOwn) {
    const struct {
        Args args;
        AuthAction action;
    } cases[] = {
        {{}, AuthAction::Login},
        {{"--with-token"}, AuthAction::LoginWithToken},
        {{"status"}, AuthAction::Status},
        {{"logout"}, AuthAction::Logout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto parsed = parseAuth(c.args);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->action, c.action);
    }
    // The token is never an argument: a word after the flag is no token,
    // only a stray word warned about.
    const auto withWord = parseAuth({"--with-token", "--token-value"});
    ASSERT_TRUE(withWord);
    EXPECT_EQ(withWord->action, AuthAction::LoginWithToken);
    EXPECT_EQ(withWord.unknownOptions.size(), 1u);
}

// --profile and its value are removed wherever they stand, and the remaining words come back in
// order. The value is the next word even if it looks like an option, and the last occurrence wins.
// Words after exec's "--" come back untouched and a --profile among them is not read, while one
// placed before "exec" still is.
TEST(ParseGlobalFlags, ProfileIsReadWhereverItStandsButAmongExecsRemoteWords) {
    const struct {
        Args args;
        Args rest;
        std::optional<std::string> profile;
    } cases[] = {
        {{"--profile", "work", "service", "list"}, {"service", "list"}, "work"},
        {{"service", "list", "--profile", "work"}, {"service", "list"}, "work"},
        {{"--profile=work", "auth", "status"}, {"auth", "status"}, "work"},
        {{"--profile", "a", "auth", "--profile", "b"}, {"auth"}, "b"},
        // The value is the next word whatever it looks like.
        {{"--profile", "--json", "auth"}, {"auth"}, "--json"},
        // Given empty is told apart from not given, so that it can be refused.
        {{"--profile", "", "auth"}, {"auth"}, ""},
        {{"--profile=", "auth"}, {"auth"}, ""},
        {{"exec", "vm", "--", "env", "--profile", "x"}, {"exec", "vm", "--", "env", "--profile", "x"}, std::nullopt},
        {{"--profile", "work", "exec", "vm", "--", "ls"}, {"exec", "vm", "--", "ls"}, "work"},
        {{"service", "list"}, {"service", "list"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A fresh GlobalOptions per case starts profileWord unset, so nullopt means the flag was
        // never given and "" means it was given empty.
        GlobalOptions options;
        EXPECT_EQ(parseGlobalFlags(c.args, options), c.rest);
        EXPECT_EQ(options.profileWord, c.profile);
    }
}

}  // namespace
}  // namespace korvel::cli

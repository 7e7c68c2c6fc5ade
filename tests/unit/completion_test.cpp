// What the completion scripts are made of: the words, subcommands, options
// and VPS arguments read from the help pages, and the agreement between
// the main help, the scripts and the command table.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/command_table.hpp"
#include "cli/router.hpp"
#include "cli/completion/bash_quote.hpp"
#include "cli/completion/model.hpp"
#include "cli/completion/script.hpp"
#include "cli/completion/fetched_names.hpp"
#include "console_capture.hpp"

namespace {

using korvel::cli::CompletionNode;
using korvel::cli::CompletionShell;

// Collects the word of every command-table entry into a set, so the comparisons below ignore order
// and duplicates.
std::set<std::string> tableWords() {
    std::set<std::string> words;
    for (const auto& command : korvel::cli::commandTable()) words.emplace(command.word);
    return words;
}

// "    `word ..." lines of the main help's command list.
std::set<std::string> mainHelpWords() {
    std::set<std::string> words;
    for (const auto& section : korvel::cli::mainHelpPage(false).sections) {
        // Sections with any other heading are skipped, so backticked words elsewhere in the help
        // never count.
        if (section.heading != "COMMANDS") continue;
        // The multiline flag makes ^ match after each newline, so every line of the body is tried.
        // Exactly four spaces and a backtick must open the line, and the capture stops at the
        // first character outside a-z and '-'. For example, "    `service list" yields "service".
        const std::regex line("^    `([a-z-]+)", std::regex::multiline);
        for (std::sregex_iterator it(section.body.begin(), section.body.end(), line), end; it != end; ++it) {
            words.insert((*it)[1]);
        }
    }
    return words;
}

// Reads from just after the first occurrence of marker up to the next end character and splits on
// spaces. Runs of spaces give no empty words. A missing marker gives an empty set. If end never
// follows, substr clamps and the rest of the script is split. Example: text "a b  c'" with end
// '\'' gives {a, b, c}.
std::set<std::string> wordsAfter(const std::string& script, const std::string& marker, char end) {
    const auto start = script.find(marker);
    if (start == std::string::npos) return {};
    const auto from = start + marker.size();
    std::set<std::string> words;
    std::string word;
    for (char c : script.substr(from, script.find(end, from) - from)) {
        if (c == ' ') {
            if (!word.empty()) words.insert(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it, so it is flushed here.
    if (!word.empty()) words.insert(word);
    return words;
}

// The words each script offers first, as the script itself spells them.
std::set<std::string> scriptWords(CompletionShell shell) {
    // Each shell spells its candidate list in its own syntax, so the marker and terminator differ
    // per shell. Bash ends the list at a single quote, zsh at ')', and fish at the end of the
    // line. Only the first matching line of each script is read.
    const std::string script = korvel::cli::completionScript(shell);
    switch (shell) {
        case CompletionShell::Bash: return wordsAfter(script, "        cands='", '\'');
        case CompletionShell::Zsh: return wordsAfter(script, "        cands=(", ')');
        case CompletionShell::Fish: return wordsAfter(script, "        set cands ", '\n');
    }
    // Reached only for a value outside the three enumerators; the empty set then makes the
    // comparison fail.
    return {};
}

// Matches on the first name only, so an alias such as "services" is not found. Throwing makes a
// missing node fail the test with a message instead of dereferencing the end iterator.
const CompletionNode& node(const std::vector<CompletionNode>& nodes, const std::string& name) {
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.names.front() == name; });
    if (found == nodes.end()) throw std::runtime_error("no completion for " + name);
    return *found;
}

}  // namespace

TEST(Completion, MainHelpScriptsAndTableNameTheSameCommands) {
    std::set<std::string> expected = tableWords();
    // The scripts must offer the command-table words plus the router's own words, compared as
    // whole sets for each shell. The shell's enum value is printed on failure.
    for (const auto word : korvel::cli::kRouterWords) expected.emplace(word);
    for (const auto shell : {CompletionShell::Bash, CompletionShell::Zsh, CompletionShell::Fish}) {
        EXPECT_EQ(scriptWords(shell), expected) << static_cast<int>(shell);
    }
    // The main help's text is fixed: "profile" came later and is found
    // through its own help topic until that text gains its lines.
    expected.erase("profile");
    EXPECT_EQ(mainHelpWords(), expected);
}

TEST(Completion, SubcommandsOptionsAndVPSArgumentsComeFromTheHelpPages) {
    const auto model = korvel::cli::completionModel();
    // Compared as an ordered vector, so each long option must come before its short alias and the
    // order must stay as listed.
    EXPECT_EQ(model.globalOptions, (std::vector<std::string>{"--json", "--quiet", "-q", "--yes", "-y", "--verbose", "-v",
                                                             "--color", "--no-input", "--output", "-o", "--profile"}));

    const auto& service = node(model.commands, "service");
    EXPECT_EQ(service.names, (std::vector<std::string>{"service", "services"}));
    EXPECT_EQ(service.arguments, (std::vector<std::string>{"list", "info", "create", "upgrade", "extend"}));
    EXPECT_EQ(node(service.subcommands, "create").options,
              (std::vector<std::string>{"--name", "-n", "--cpu", "-c", "--ram", "-r", "--storage", "-s", "--bandwidth",
                                        "-b", "--image", "-i", "--region", "--wait", "--timeout", "--dry-run",
                                        "--max-spend"}));
    EXPECT_EQ(node(model.commands, "start").options, (std::vector<std::string>{"--wait", "--timeout"}));
    // ASSERT stops here if the count differs, so the indexing of values[1], [2] and [5] below
    // cannot run past the end.
    ASSERT_EQ(model.values.size(), 6U);
    EXPECT_EQ(model.values[1].options, (std::vector<std::string>{"--output", "-o"}));
    EXPECT_EQ(model.values[1].words, (std::vector<std::string>{"table", "wide", "json", "yaml", "tsv", "name"}));
    EXPECT_EQ(model.values[2].options, (std::vector<std::string>{"--profile"}));
    // A value entry can name a source of fetched names instead of listing fixed words.
    EXPECT_EQ(model.values[2].fetched, "profile-names");
    EXPECT_EQ(model.values[5].options, (std::vector<std::string>{"--months", "-m"}));
    EXPECT_EQ(node(service.subcommands, "list").options,
              (std::vector<std::string>{"--filter", "--sort", "--columns", "--no-header"}));
    EXPECT_EQ(node(service.subcommands, "extend").options, (std::vector<std::string>{"--months", "-m", "--dry-run", "--max-spend"}));
    // The commands that read their words by position offer their flag too.
    EXPECT_EQ(node(node(model.commands, "credit").subcommands, "add").options, std::vector<std::string>{"--dry-run"});
    EXPECT_EQ(node(node(model.commands, "domain").subcommands, "enable").options, std::vector<std::string>{"--dry-run"});
    EXPECT_EQ(node(model.commands, "price").options,
              (std::vector<std::string>{"--cpu", "-c", "--ram", "-r", "--storage", "-s", "--bandwidth", "-b"}));
    EXPECT_EQ(node(model.commands, "auth").arguments, (std::vector<std::string>{"status", "logout"}));
    EXPECT_EQ(node(model.commands, "completion").arguments, (std::vector<std::string>{"bash", "zsh", "fish"}));
    // Only the count is checked: help offers one argument per command-table entry.
    EXPECT_EQ(node(model.commands, "help").arguments.size(), korvel::cli::commandTable().size());

    // Which first arguments complete from fetched names, and which names.
    for (const std::string word : {"start", "stop", "delete", "shell", "console", "exec"}) {
        // An empty fetched string means the first argument completes from no fetched list.
        EXPECT_EQ(node(model.commands, word).fetched, "vps-names") << word;
    }
    for (const std::string word : {"auth", "credit", "service", "domain", "price", "update", "help"}) {
        EXPECT_EQ(node(model.commands, word).fetched, "") << word;
    }
    const auto& domain = node(model.commands, "domain");
    for (const std::string sub : {"enable", "list", "add"}) EXPECT_EQ(node(domain.subcommands, sub).fetched, "vps-names") << sub;
    for (const std::string sub : {"verify", "remove"}) EXPECT_EQ(node(domain.subcommands, sub).fetched, "domain-names") << sub;
    for (const std::string sub : {"info", "upgrade", "extend"}) EXPECT_EQ(node(service.subcommands, sub).fetched, "vps-names") << sub;
    for (const std::string sub : {"list", "create"}) EXPECT_EQ(node(service.subcommands, sub).fetched, "") << sub;
}

TEST(Completion, CommandPrintsTheScriptOrRefusesAnUnknownShell) {
    {
        // Each block has its own capture, so the output of one run cannot leak into the next
        // check.
        korvel::test::ConsoleCapture capture;
        ASSERT_TRUE(korvel::cli::execute(capture.get(), {"completion", "zsh"}));
        EXPECT_EQ(capture.out(), korvel::cli::completionScript(CompletionShell::Zsh));
    }
    {
        korvel::test::ConsoleCapture capture;
        const auto result = korvel::cli::execute(capture.get(), {"completion", "tcsh"});
        ASSERT_FALSE(result);
        // The returned error text is lowercase, while the line printed to stderr is coloured and
        // capitalised; stdout stays empty on this failure.
        EXPECT_EQ(result.error().text(), "unsupported shell: tcsh");
        EXPECT_EQ(capture.err(), "\033[31mError: \033[0mUnsupported shell: tcsh\n");
        EXPECT_EQ(capture.out(), "");
    }
    {
        korvel::test::ConsoleCapture capture;
        const auto result = korvel::cli::execute(capture.get(), {"completion"});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "missing shell");
        // rfind with position 0 is a starts-with check: with no shell given, the command's help
        // page is printed to stdout.
        EXPECT_EQ(capture.out().rfind("\033[36mkorvel completion\033[0m - ", 0), 0u);
    }
}

// What bash inserts after the quote the user opened, the closing quote
// readline adds included; shellWord reads it back in a real bash.
TEST(Completion, BashQuotingKeepsEveryNameWholeAndInert) {
    using korvel::cli::OpenQuote;
    using korvel::cli::bashQuoted;
    struct Case {
        const char* name;
        OpenQuote open;
        const char* want;
    };
    const Case cases[] = {
        {"web-prod", OpenQuote::None, "web-prod"},
        {"Web Production", OpenQuote::None, "Web\\ Production"},
        {"$(touch x)", OpenQuote::None, "\\$\\(touch\\ x\\)"},
        {"a`b`'c\"*~#=:", OpenQuote::None, "a\\`b\\`\\'c\\\"\\*\\~\\#\\=\\:"},
        {"-rf café", OpenQuote::None, "-rf\\ café"},
        {"$(touch x)", OpenQuote::Double, "\\$(touch x)"},
        {"a`b`\"c\\d'e", OpenQuote::Double, "a\\`b\\`\\\"c\\\\d'e"},
        {"hi!there", OpenQuote::Double, "hi\"'!'\"there"},
        {"it's $(x)", OpenQuote::Single, "it'\\''s $(x)"},
        {"plain \"q\" `b` \\", OpenQuote::Single, "plain \"q\" `b` \\"},
    };
    for (const auto& c : cases) EXPECT_EQ(bashQuoted(c.name, c.open), c.want) << c.name;
}

TEST(Completion, NamesThatWouldReachTheTerminalRawAreNotOffered) {
    using korvel::cli::completable;
    // Spaces, shell metacharacters, an apostrophe and non-ASCII text are all accepted.
    for (const char* name : {"web-prod", "Web Production", "$(touch x)", "café ☕", "it's"}) {
        EXPECT_TRUE(completable(name)) << name;
    }
    // The empty name is refused, and so are names carrying control or otherwise non-printing
    // bytes.
    for (const char* name : {"", "a\nb", "tab\there", "\x1b]0;x\x07", "c1\xc2\x9b", "rlo\xe2\x80\xae", "bad\xff",
                             "del\x7f"}) {
        EXPECT_FALSE(completable(name)) << name;
    }
}

// The completion scripts run in their real shells (bash, zsh, fish) with
// korvel on PATH, the VPS names served by the sandbox; and the hidden
// name lookup they call: cached, owner-only, silent when it cannot answer.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using nlohmann::json;
using korvel::test::RunOptions;
using korvel::test::RunResult;

std::string binaryDir() {
    const std::string binary = KORVEL_BINARY;
    return binary.substr(0, binary.rfind('/'));
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each shell loads the script as a user would and completes the last word
// of `line`; the answer is one candidate per line.
const std::string bashDriver = R"(source <(korvel completion bash) || exit 3
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
_korvel || exit 4
((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}")";

// Outside a completion widget compadd does not exist, so a stand-in prints
// what the script hands it; zsh itself would quote it on insertion.
const std::string zshDriver = R"(compdef() { :; }
compadd() { local a; for a in "$@"; do [[ $a == -- ]] || print -r -- "$a"; done }
source <(korvel completion zsh) || exit 3
words=("$@"); CURRENT=$#
_korvel)";

const std::string fishDriver = R"(korvel completion fish | source; or exit 3
complete -C "$argv")";

class CompletionScripts : public korvel::test::SandboxSuite<CompletionScripts> {
protected:
    static json ordinaryAccount() {
        return json{{"vps", json::array({
                                {{"id", "v-1"}, {"name", "web-prod"}, {"display_name", "Web Production"},
                                 {"status", "RUNNING"}},
                                {{"id", "v-2"}, {"name", "db"}, {"display_name", ""}, {"status", "STOPPED"}},
                            })}};
    }
    static void SetUpTestSuite() {
        startSandbox();
        sandbox_->setState(ordinaryAccount());
    }

    void SetUp() override {
        sandbox_->clearFaults();
        sandbox_->clearRequests();
        logIn();
    }

    RunOptions options() const {
        RunOptions options;
        options.env = environment();
        options.env["PATH"] = binaryDir() + ":/usr/bin:/bin";
        return options;
    }

    std::vector<std::string> complete(const std::string& shell, const std::vector<std::string>& line) {
        std::vector<std::string> args;
        if (shell == "bash") args = {"--norc", "--noprofile", "-c", bashDriver, "bash"};
        if (shell == "zsh") args = {"-f", "-c", zshDriver, "zsh"};
        if (shell == "fish") {
            std::string joined;
            for (const auto& word : line) joined += (joined.empty() ? "" : " ") + word;
            args = {"--no-config", "-c", fishDriver, joined};
        } else {
            args.insert(args.end(), line.begin(), line.end());
        }
        const RunResult r = korvel::test::runProgram("/usr/bin/" + shell, args, options());
        EXPECT_EQ(r.status, 0) << shell << ": " << r.err;
        EXPECT_EQ(r.err, "") << shell;
        return linesOf(r.out);
    }

    RunResult vpsNames(std::map<std::string, std::string> extraEnv = {}) {
        RunOptions run = options();
        for (auto& [k, v] : extraEnv) run.env[k] = v;
        return korvel::test::runKorvel({"__complete", "vps-names"}, run);
    }

    std::size_t listRequests() {
        std::size_t count = 0;
        for (const auto& request : sandbox_->requests()) count += request["target"] == "/vps/list";
        return count;
    }

    std::string cachePath() const { return home_.path() + "/.korvel/completion-cache.json"; }
};

TEST_F(CompletionScripts, EachShellCompletesWordsSubcommandsOptionsAndVPSNames) {
    // bash shows the name as it goes onto the command line, escaped; zsh
    // and fish are handed the name whole and escape it themselves.
    const std::map<std::string, std::string> quotedName{
        {"bash", "Web\\ Production"}, {"zsh", "Web Production"}, {"fish", "Web Production"}};
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        SCOPED_TRACE(shell);
        EXPECT_TRUE(has(complete(shell, {"korvel", "sta"}), "start"));
        EXPECT_TRUE(has(complete(shell, {"korvel", "-q", "service", "up"}), "upgrade"));
        EXPECT_TRUE(has(complete(shell, {"korvel", "service", "create", "--na"}), "--name"));
        EXPECT_TRUE(has(complete(shell, {"korvel", "domain", "list", "Web"}), quotedName.at(shell)));
        const auto names = complete(shell, {"korvel", "start", "Web"});
        EXPECT_TRUE(has(names, quotedName.at(shell)));
        EXPECT_FALSE(has(names, "Web")) << "a name with a blank must stay one word";
    }
}

// --color takes the next word: that word is not taken for a command word.
TEST_F(CompletionScripts, AGlobalOptionsValueIsNoCommandWord) {
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        SCOPED_TRACE(shell);
        EXPECT_TRUE(has(complete(shell, {"korvel", "--color", "never", "sta"}), "start"));
        EXPECT_TRUE(has(complete(shell, {"korvel", "service", "--color", "auto", "up"}), "upgrade"));
        EXPECT_TRUE(has(complete(shell, {"korvel", "--no-input", "--color", "never", "delete", "d"}), "db"));
    }
}

// After an option with fixed values come those values, and nothing else:
// no command word, no VPS name, no option. (zsh and fish are handed every
// value and match the typed prefix themselves.)
TEST_F(CompletionScripts, AnOptionsValueCompletesFromItsWords) {
    using Words = std::vector<std::string>;
    const struct {
        std::vector<std::string> line;
        Words values;
    } cases[] = {
        {{"korvel", "service", "list", "-o", "y"}, {"yaml"}},
        {{"korvel", "--color", "au"}, {"auto"}},
        {{"korvel", "service", "extend", "Web", "--months", "1"}, {"1", "12"}},
        {{"korvel", "service", "create", "--region", ""}, {"ID-BANTEN-02"}},
        {{"korvel", "service", "create", "-i", "al"}, {"almalinux"}},
    };
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        SCOPED_TRACE(shell);
        for (const auto& c : cases) {
            const Words offered = complete(shell, c.line);
            if (shell == "bash") {
                EXPECT_EQ(offered, c.values) << c.line.back();
            }
            for (const auto& value : c.values) EXPECT_TRUE(has(offered, value)) << c.line.back();
            for (const char* other : {"start", "--name", "Web Production", "Web\\ Production"}) {
                EXPECT_FALSE(has(offered, other)) << c.line.back();
            }
        }
        // The value given, the words go on as before.
        EXPECT_TRUE(has(complete(shell, {"korvel", "-o", "json", "sta"}), "start"));
    }
}

TEST_F(CompletionScripts, BashMatchesATypedPrefixThatIsAlreadyEscaped) {
    EXPECT_EQ(complete("bash", {"korvel", "start", "Web\\ P"}), std::vector<std::string>{"Web\\ Production"});
    EXPECT_EQ(complete("bash", {"korvel", "start", "'Web P"}), std::vector<std::string>{"Web Production"});
    // No VPS after the subcommands that take a domain.
    EXPECT_EQ(complete("bash", {"korvel", "domain", "verify", "Web"}), std::vector<std::string>{});
}

// verify and remove take a domain: the domains of every VPS with the
// add-on complete there, fetched once a minute like the names and kept in
// a file of their own; a VPS without the add-on is not asked.
TEST_F(CompletionScripts, DomainsCompleteAfterVerifyAndRemove) {
    const std::vector<std::string> domains{"shop.example.com", "www.shop.example.com", "old-shop.example.net"};
    json account = ordinaryAccount();
    account["vps"][0]["custom_domain_enabled"] = 1;
    account["domains"] = json::array();
    for (const auto& domain : domains) account["domains"].push_back({{"vps_id", "v-1"}, {"domain", domain}});
    // Left over from an add-on since cancelled: db is not asked.
    account["domains"].push_back({{"vps_id", "v-2"}, {"domain", "stale.example.org"}});
    sandbox_->setState(account);
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        SCOPED_TRACE(shell);
        for (const std::string sub : {"verify", "remove"}) {
            const auto offered = complete(shell, {"korvel", "domain", sub, ""});
            for (const auto& domain : domains) EXPECT_TRUE(has(offered, domain)) << sub;
            EXPECT_FALSE(has(offered, "db")) << sub;
        }
    }
    EXPECT_EQ(complete("bash", {"korvel", "domain", "remove", "www"}), std::vector<std::string>{"www.shop.example.com"});
    std::size_t domainLists = 0;
    for (const auto& request : sandbox_->requests()) {
        domainLists += std::string(request["target"]).starts_with("/vps/domains/list");
    }
    EXPECT_EQ(domainLists, 1u) << "one VPS has the add-on, and the answer is cached";
    struct stat st {};
    ASSERT_EQ(::stat((home_.path() + "/.korvel/completion-domains.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(has(complete("bash", {"korvel", "domain", "verify", ""}), "stale.example.org"));
    sandbox_->setState(ordinaryAccount());
}

TEST_F(CompletionScripts, NamesAreFetchedOnceAMinuteIntoAnOwnerOnlyFile) {
    const RunResult first = vpsNames();
    EXPECT_EQ(first.out, "Web Production\nweb-prod\ndb\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(cachePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(korvel::test::readFile(cachePath()).find("sandbox-test-token"), std::string::npos);

    EXPECT_EQ(vpsNames().out, first.out);
    EXPECT_EQ(listRequests(), 1u);

    // A cache older than a minute is fetched again.
    json cache = json::parse(korvel::test::readFile(cachePath()));
    cache["fetched_at"] = cache["fetched_at"].get<std::int64_t>() - 61;
    korvel::test::writeFile(cachePath(), cache.dump());
    EXPECT_EQ(vpsNames().out, first.out);
    EXPECT_EQ(listRequests(), 2u);

    // Another token is another login: its names are not the cached ones.
    const RunResult other = vpsNames({{"KORVEL_TOKEN", "someone-else"}});
    EXPECT_EQ(other.out, "");
    EXPECT_EQ(listRequests(), 3u);
}

TEST_F(CompletionScripts, NothingIsFetchedOrPrintedWithoutALoginOrWhenTheFetchFails) {
    ::unlink((home_.path() + "/.korvel/credentials").c_str());
    RunResult r = vpsNames();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(listRequests(), 0u);

    sandbox_->writeCredentials(home_.path());
    sandbox_->setFaults(json::array({{{"method", "GET"}, {"path", "/vps/list"}, {"status", 500}, {"body", "{}"}}}));
    r = vpsNames();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(listRequests(), 1u);
    // A failure is not cached: the next Tab asks again.
    sandbox_->clearFaults();
    EXPECT_EQ(vpsNames().out, "Web Production\nweb-prod\ndb\n");
    EXPECT_EQ(complete("bash", {"korvel", "start", "d"}), std::vector<std::string>{"db"});
}

// Names that are shell code, quotes, blanks, a glob, a leading dash: bash
// gets each quoted for the quote the user opened (none, " or '), and the
// completed word, read back by bash in that quote, is the name itself and
// runs nothing; zsh and fish are handed the names whole and quote them
// themselves. A name with a control byte is offered by none.
TEST_F(CompletionScripts, HostileNamesCompleteToThemselvesAndRunNothing) {
    const std::string marker = home_.path() + "/ran";
    const std::vector<std::string> names{
        "$(touch " + marker + ")", "`touch " + marker + "`", "it's \"both\" $HOME", "two words *",
        "-rf", "hi!there", "back\\slash;id", "caf\xc3\xa9 ~x #y =z:w"};
    json vps = json::array();
    for (std::size_t i = 0; i < names.size(); ++i) {
        vps.push_back(
            {{"id", "h-" + std::to_string(i)}, {"name", names[i]}, {"display_name", ""}, {"status", "RUNNING"}});
    }
    vps.push_back({{"id", "h-ctl"}, {"name", "ctl\x1b]0;x\x07"}, {"display_name", ""}, {"status", "RUNNING"}});
    sandbox_->setState(json{{"vps", vps}});
    const std::set<std::string> wanted(names.begin(), names.end());

    // Completes the word `quote` opened with nothing typed after it, then
    // reads every candidate back as bash reads the finished word: the
    // quote, the candidate and the quote readline closes it with.
    const std::string readBack = R"(source <(korvel completion bash) || exit 3
q=$1; shift
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
_korvel || exit 4
for reply in "${COMPREPLY[@]}"; do
    eval "set -- $q$reply$q" || exit 5
    (($# == 1)) || exit 6
    printf '%s\n' "$1"
done)";
    for (const std::string quote : {"", "\"", "'"}) {
        SCOPED_TRACE("opened: " + quote);
        const RunResult r = korvel::test::runProgram(
            "/usr/bin/bash", {"--norc", "--noprofile", "-c", readBack, "bash", quote, "korvel", "start", quote},
            options());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto lines = linesOf(r.out);
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), wanted) << r.out;
        EXPECT_EQ(lines.size(), names.size()) << r.out;
    }
    for (const std::string shell : {"zsh", "fish"}) {
        SCOPED_TRACE(shell);
        const auto offered = complete(shell, {"korvel", "start", ""});
        EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), wanted);
    }
    EXPECT_FALSE(std::ifstream(marker).good()) << "a name ran as a command";
    sandbox_->setState(ordinaryAccount());
}

}  // namespace

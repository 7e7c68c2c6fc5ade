// -o against the sandbox with the real binary: every command that gives a
// document gives exactly one on standard output, in each format, with the
// person's lines on standard error; failures are one error object; lists
// are narrowed, ordered, cut to columns and paged as asked.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include "common/text.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using nlohmann::json;
using korvel::test::RunResult;

// The top-level kind of document a command must give: List is a JSON array or YAML sequence,
// Record a JSON object or YAML map, and only a List may be printed with -o name.
enum class Shape { List, Record };

// One read-only invocation as typed after the program name, without output flags; the tests append
// those with with(), so the same args serve every format.
struct Command {
    std::vector<std::string> args;
    Shape shape;
};

// Read-only commands only: the sandbox's state is the same for every case.
const Command kCommands[] = {
    {{"service", "list"}, Shape::List},
    {{"ls"}, Shape::List},
    {{"service", "info", "Web Production"}, Shape::Record},
    {{"credit"}, Shape::Record},
    {{"credit", "history"}, Shape::List},
    {{"domain", "list", "Web Production"}, Shape::List},
    {{"domain", "list", "db-staging"}, Shape::List},  // no add-on: an empty list
    {{"version"}, Shape::Record},
    {{"auth", "status"}, Shape::Record},
    {{"price"}, Shape::Record},
    {{"price", "--cpu", "2", "--ram", "2G"}, Shape::Record},
};

// Joins the args, each after a space, for failure messages: {"credit", "history"} becomes " credit
// history", and no args give "".
std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) text += " " + arg;
    return text;
}

// Takes args by value so the table's entry is left as it was; the extra flags go after the
// command's own words.
std::vector<std::string> with(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Splits on '\n' and keeps no empty piece after a final newline: "a\nb\n" gives {"a", "b"},
// "a\n\nb" gives {"a", "", "b"}, "" gives none, and a last line without a newline is still kept.
// Used to count -o name rows and to take the last line of standard error.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Commands that change something, each run on the sandbox's first state.
const std::vector<std::string> kWriteCommands[] = {
    {"-y", "service", "create", "--name", "doc-box"},
    {"-y", "service", "create", "--name", "doc-box", "--wait", "--timeout", "30s"},
    {"stop", "Web Production"},
    {"stop", "Web Production", "--wait", "--timeout", "30s"},
    {"start", "db-staging", "--wait", "--timeout", "30s"},
    {"-y", "service", "upgrade", "Web Production", "--cpu", "4"},
    {"-y", "service", "extend", "Web Production", "--months", "1"},
    {"credit", "add", "100"},
    {"-y", "domain", "enable", "db-staging"},
    {"-y", "domain", "add", "Web Production", "new.example.com"},
    {"domain", "verify", "shop.example.com"},
    {"-y", "domain", "remove", "www.shop.example.com"},
    {"exec", "Web Production", "uname"},
};

// The sandbox is started once for the whole suite with --allow-shell, and its first state is put
// back before every test, so a write in one test is never seen by the next.
class OutputFormats : public korvel::test::SandboxSuite<OutputFormats> {
protected:
    // first_ is read straight after the start, before any test has run, so it holds the sandbox's
    // untouched state.
    static void SetUpTestSuite() {
        startSandbox({"--allow-shell"});
        first_ = sandbox_->state();
    }
    // Each test begins logged in and with the sandbox back at first_.
    void SetUp() override {
        logIn();
        sandbox_->setState(first_);
    }

    // Static inline so the static SetUpTestSuite can fill it; every test and the per-write resets
    // read it.
    static inline nlohmann::json first_;
};

// Each read command runs three times, as JSON, as YAML and with -o name, and the counts from the
// three must agree.
TEST_F(OutputFormats, EveryCommandGivesExactlyOneDocumentOfItsShape) {
    for (const Command& command : kCommands) {
        const RunResult asJson = korvel(with(command.args, {"-o", "json", "--color", "never"}));
        ASSERT_EQ(asJson.status, 0) << shown(command.args) << "\n" << asJson.err;
        // parse() refuses anything after the one document.
        const json document = json::parse(asJson.out);
        EXPECT_EQ(document.is_array(), command.shape == Shape::List) << shown(command.args) << asJson.out;
        EXPECT_EQ(document.is_object(), command.shape == Shape::Record) << shown(command.args) << asJson.out;
        // With --color never, no escape byte may reach standard error either.
        EXPECT_EQ(asJson.err.find('\x1b'), std::string::npos) << shown(command.args) << asJson.err;

        // The joined --output=yaml spelling is used here, so both ways of giving the format are
        // exercised.
        const RunResult asYaml = korvel(with(command.args, {"--output=yaml", "--color", "never"}));
        ASSERT_EQ(asYaml.status, 0) << shown(command.args) << "\n" << asYaml.err;
        // LoadAll returns one node per YAML document, so a size of one shows that nothing follows
        // the first document.
        const std::vector<YAML::Node> documents = YAML::LoadAll(asYaml.out);
        ASSERT_EQ(documents.size(), 1U) << shown(command.args) << asYaml.out;
        EXPECT_EQ(documents[0].IsSequence(), command.shape == Shape::List) << shown(command.args) << asYaml.out;
        EXPECT_EQ(documents[0].IsMap(), command.shape == Shape::Record) << shown(command.args) << asYaml.out;
        // For a map size() counts keys and for a sequence items, so YAML must carry as many fields
        // or rows as the JSON document.
        EXPECT_EQ(documents[0].size(), document.size()) << shown(command.args);
        EXPECT_EQ(asYaml.err.find('\x1b'), std::string::npos) << shown(command.args) << asYaml.err;

        // A List must print one non-empty line per JSON element; a Record must fail with status 1,
        // print nothing on standard output and say why on standard error.
        const RunResult asNames = korvel(with(command.args, {"-o", "name"}));
        if (command.shape == Shape::List) {
            ASSERT_EQ(asNames.status, 0) << shown(command.args) << asNames.err;
            const auto names = lines(asNames.out);
            ASSERT_EQ(names.size(), document.size()) << shown(command.args) << asNames.out;
            for (const auto& name : names) EXPECT_FALSE(name.empty()) << shown(command.args) << asNames.out;
        } else {
            EXPECT_EQ(asNames.status, 1) << shown(command.args);
            EXPECT_EQ(asNames.out, "") << shown(command.args);
            EXPECT_NE(asNames.err.find("-o name is not available"), std::string::npos) << asNames.err;
        }
    }
}

// Each write runs on a freshly reset sandbox in both formats, with the output flags placed before
// the command's words. The YAML loader also reads the JSON output, so one document-count check
// covers both formats.
TEST_F(OutputFormats, EveryWriteGivesTheServicesAnswerOrWithWaitTheFinalRecord) {
    for (const auto& args : kWriteCommands) {
        for (const char* format : {"json", "yaml"}) {
            sandbox_->setState(first_);
            std::vector<std::string> all{"-o", format, "--color", "never"};
            all.insert(all.end(), args.begin(), args.end());
            const RunResult run = korvel(all);
            ASSERT_EQ(run.status, 0) << format << shown(args) << "\n" << run.err;
            const std::vector<YAML::Node> documents = YAML::LoadAll(run.out);
            ASSERT_EQ(documents.size(), 1U) << format << shown(args) << run.out;
            EXPECT_TRUE(documents[0].IsMap()) << format << shown(args) << run.out;
            // For JSON, the stricter JSON parser must accept the output as well.
            if (std::string(format) == "json") {
                json parsed;
                EXPECT_NO_THROW(parsed = json::parse(run.out)) << shown(args);
            }
            EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << shown(args) << run.err;
            // --wait gives the VPS as it ended, nothing of the request before.
            if (std::find(args.begin(), args.end(), "--wait") != args.end()) {
                // These two fields come from the final VPS record, which only --wait prints.
                EXPECT_TRUE(documents[0]["status"].IsDefined()) << shown(args) << run.out;
                EXPECT_TRUE(documents[0]["expires_at"].IsDefined()) << shown(args) << run.out;
            }
        }
    }
}

// The list row and the info record for the same VPS are matched by id and must agree on shared
// fields.
TEST_F(OutputFormats, TheSameThingHasTheSameFieldsInTheListAndInItsRecord) {
    const json list = json::parse(korvel({"service", "list", "-o", "json"}).out);
    const json info = json::parse(korvel({"service", "info", "Web Production", "-o", "json"}).out);
    // info["id"] picks the row; if no row has that id, the ASSERT below stops the test.
    const auto row = std::find_if(list.begin(), list.end(), [&](const json& r) { return r["id"] == info["id"]; });
    ASSERT_NE(row, list.end());
    EXPECT_EQ((*row)["expires_at"], info["expires_at"]);
    EXPECT_EQ((*row)["status"], info["status"]);
    EXPECT_TRUE(info["custom_domain_enabled"].is_boolean());
}

// Each failing command must give status 1, an empty standard output and, as the last line of
// standard error, a JSON error object, even with -o yaml. Only the auth case passes a home: a
// fresh temporary directory.
TEST_F(OutputFormats, AFailureIsOneErrorObjectWithItsKindAndNothingOnStandardOutput) {
    korvel::test::TempDir loggedOut;
    const struct {
        std::vector<std::string> args;
        std::string home;
        const char* kind;
    } cases[] = {
        {{"service", "info", "no-such-vps"}, {}, "not_found"},
        {{"start", "no-such-vps"}, {}, "not_found"},
        {{"-y", "delete", "Web Production"}, {}, "usage"},  // gives no document
        {{"-y", "service", "extend", "Web Production", "--months", "2"}, {}, "usage"},
        {{"-y", "service", "extend", "Web Production", "--months", "12"}, {}, "refused"},  // beyond the balance
        {{"shell", "Web Production"}, {}, "usage"},
        {{"service", "list", "--filter", "colour=red"}, {}, "usage"},
        {{"service", "list", "--sort", "nope"}, {}, "usage"},
        {{"credit", "history", "--limit", "0"}, {}, "usage"},
        {{"credit"}, loggedOut.path(), "auth"},
    };
    for (const auto& c : cases) {
        for (const char* format : {"json", "yaml"}) {
            // c.home is empty for every case but the auth one.
            const RunResult result = korvel(with(c.args, {"-o", format}), std::nullopt, c.home);
            EXPECT_EQ(result.status, 1) << shown(c.args);
            EXPECT_EQ(result.out, "") << shown(c.args);
            const auto errLines = lines(result.err);
            ASSERT_FALSE(errLines.empty()) << shown(c.args);
            // Only the last line is parsed, so lines before it on standard error may hold other
            // text.
            const json object = json::parse(errLines.back());
            EXPECT_EQ(object["error"]["kind"], c.kind) << shown(c.args) << result.err;
            EXPECT_FALSE(object["error"]["message"].get<std::string>().empty());
        }
    }
}

// The request log is cleared first, so an empty received() at the end shows that both refusals
// happened before anything was sent to the sandbox.
TEST_F(OutputFormats, OutputAndJsonTogetherAreRefusedNamingBoth) {
    sandbox_->clearRequests();
    const RunResult result = korvel({"service", "list", "-o", "yaml", "--json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("-o/--output and --json"), std::string::npos) << result.err;
    const RunResult unknown = korvel({"-o", "xml", "credit"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("Invalid -o value 'xml'"), std::string::npos) << unknown.err;
    EXPECT_TRUE(received().empty());
}

// Two --filter flags must both hold, and "-name" sorts by name descending, which is_sorted checks
// over the reversed names. Status is compared lowercased, since the table prints it in capitals.
TEST_F(OutputFormats, ListsAreFilteredSortedAndCutToColumns) {
    const json running = json::parse(
        korvel({"service", "list", "--filter", "status=running", "--filter", "type=vps", "--sort", "-name", "-o",
                "json"})
            .out);
    ASSERT_FALSE(running.empty());
    std::vector<std::string> names;
    for (const json& row : running) {
        EXPECT_EQ(korvel::lowerASCII(row["status"].get<std::string>()), "running") << row.dump();
        EXPECT_EQ(row["type"], "vps");
        names.push_back(row["name"]);
    }
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend())) << running.dump();

    // The glob db-* matches only db-staging; --no-header drops the title row and columns are
    // separated by two spaces.
    const RunResult table = korvel({"service", "list", "--filter", "name=db-*", "--columns", "name,status", "--no-header"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out, "db-staging  STOPPED\n");

    // TSV keeps its header line and separates fields with tabs; rows come in the order the service
    // gives them.
    const RunResult tsv = korvel({"ls", "-o", "tsv", "--columns", "id,type", "--filter", "type=app"});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(tsv.out, "id\ttype\napp-19c2\tapp\napp-2b70\tapp\n");

    // Without -o the table is today's, shortened names and all, filtered.
    const RunResult plain = korvel({"service", "list", "--filter", "name=Kaf*", "--color", "never"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The default table's title counts only the rows left after the filter.
    EXPECT_NE(plain.out.find("Your Services (1 total)"), std::string::npos) << plain.out;
}

// The wide table's header starts with TYPE and has an ID column, and a name with non-ASCII
// characters is printed whole, not shortened.
TEST_F(OutputFormats, WideShowsTheIdColumnAndWholeNames) {
    const RunResult wide = korvel({"service", "list", "-o", "wide"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    const auto rows = lines(wide.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].starts_with("TYPE")) << wide.out;
    EXPECT_NE(rows[0].find("ID"), std::string::npos);
    EXPECT_NE(wide.out.find("Kafé Menü — Bandung ☕"), std::string::npos) << wide.out;
}

// --page and --limit must reach the service as query parameters in that order, and no more than
// the limit comes back.
TEST_F(OutputFormats, HistoryAsksTheServiceForThePageAndLengthGiven) {
    sandbox_->clearRequests();
    const RunResult page = korvel({"credit", "history", "--page", "2", "--limit", "3", "-o", "json"});
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_LE(json::parse(page.out).size(), 3U);
    const auto requests = received();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /credits/transactions?page=2&limit=3"),
              requests.end());
}

}  // namespace

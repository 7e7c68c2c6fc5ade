// `korvel service` against a scripted sandbox: exact output and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/records.hpp"
#include "common/text.hpp"
#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using namespace korvel::test::ansi;
using nlohmann::json;
using korvel::test::RunResult;
using korvel::test::TempDir;

// Builds the string by appending `piece` `count` times, and a count of zero gives an empty string.
// A plain std::string(count, ch) cannot be used here, because the box-drawing "─" is several bytes
// in UTF-8.
std::string repeat(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// The header is a 75-wide rule, the column titles, then the rule again. Every table output starts
// with these three lines before its first row.
const std::string rule75 = repeat("─", 75) + "\n";
const std::string tableHeader =
    rule75 + "TYPE       NAME                 STATUS       EXPIRES         DETAILS\n" + rule75;

// Only the identity, status and expiry vary between records. The fixed specs (vcpu 2, ram 2048,
// storage 20) are why every VPS row's details column reads "2C/2048MB/20GB". The fixed region,
// addresses, domain and prices are what the info tests expect to see printed.
json vps(const std::string& id, const std::string& name, const std::string& displayName, const std::string& status,
         const std::string& expiredAt) {
    return {{"id", id},
            {"name", name},
            {"display_name", displayName},
            {"status", status},
            {"vcpu", 2},
            {"ram", 2048},
            {"storage", 20},
            {"storage_type", "NVMe"},
            {"bandwidth", 40},
            {"price", 90000},
            {"expired_at", expiredAt},
            {"region", "ID-BANTEN-02"},
            {"node", "bnt-node-03"},
            {"ipv4_public", "203.0.113.24"},
            {"ipv4_local", "10.20.0.11"},
            {"domain", "web.korvel.app"},
            {"custom_domain_enabled", 0},
            {"custom_domain_price", 25000}};
}

// An account with every kind: a multi-byte display name, names of exactly
// 18 and of 19 bytes, statuses in several cases.
json mixedState() {
    // There are three VPS, one container and two deployments, so the table reports 6 total.
    // Statuses differ in case ("running", "STOPPED", "ACTIVE") to show that colouring does not
    // depend on case.
    return {{"vps",
             {vps("v1", "kafe", "Kafé ☕", "running", "2027-02-10T10:00:00+07:00"),
              vps("v2", "exactly-18-bytes-x", "", "STOPPED", "2027-01-20"),
              vps("v3", "nineteen-bytes-long", "", "Suspended", "")}},
            {"containers",
             {{{"id", "c1"},
               {"name", "cache"},
               {"container_type", "redis"},
               {"status", "ACTIVE"},
               {"plan", "small"},
               {"expires_at", "2026-12-01T00:00:00Z"}}}},
            {"deployments",
             {{{"id", "a1"}, {"name", "site"}, {"status", "failed"}, {"branch", "main"}, {"expires_at", "2026"}},
              {{"id", "a2"}, {"name", "docs"}, {"status", "creating"}, {"branch", ""}}}}};
}

// The name column is padded to 21 by characters, not bytes: "Kafé ☕" is 6 characters plus 15
// blanks. The 19-byte name is cut to 15 characters plus "...", while 18 bytes fit whole. Status is
// padded to 12 inside its colour codes, and "Suspended" gets only a reset. Expiry keeps at most
// the first 10 characters, padded to 16. The deployment with an empty branch leaves the row ending
// in blanks.
const std::string mixedTable =
    "\n" + kBold + "Your Services" + kReset + " (6 total)\n" + tableHeader +
    "vps        Kafé ☕               " + kGreen + "running     " + kReset + " 2027-02-10      2C/2048MB/20GB\n" +
    "vps        exactly-18-bytes-x   " + kYellow + "STOPPED     " + kReset + " 2027-01-20      2C/2048MB/20GB\n" +
    "vps        nineteen-bytes-...   " + kReset + "Suspended   " + kReset + "                 2C/2048MB/20GB\n" +
    "container  cache                " + kGreen + "ACTIVE      " + kReset + " 2026-12-01      redis/small\n" +
    "app        site                 " + kRed + "failed      " + kReset + " 2026            main\n" +
    "app        docs                 " + kCyan + "creating    " + kReset + "                 \n" + "\n";

// Each test gets a fresh fixture, so `faults` starts empty for every test.
class ServiceCommand : public korvel::test::SandboxTest {
protected:
    // Appends one scripted GET reply and sends the whole accumulated list to the sandbox again.
    // Earlier faults in the same test therefore stay in force; a later call adds to them rather
    // than replacing them.
    void fault(const std::string& path, int status, const std::string& body) {
        faults.push_back({{"method", "GET"}, {"path", path}, {"status", status}, {"body", body}});
        sandbox_.setFaults(faults);
    }

    json faults = json::array();
};

// "services ls" is an accepted alias, a stray extra word after "list" is ignored, and a leading -q
// does not change the table. All five forms must match `mixedTable` byte for byte.
TEST_F(ServiceCommand, TableOfAllKindsUnderEveryWayOfAsking) {
    sandbox_.setState(mixedState());
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"service", "list"}, {"service"}, {"services", "ls"}, {"service", "list", "extra"}, {"-q", "service"}}) {
        const RunResult run = korvel(args);
        // Streaming the last argument labels which form failed.
        EXPECT_EQ(run.out, mixedTable) << args.back();
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// "ls" is short for "service list", the words after it included.
TEST_F(ServiceCommand, LsIsTheServiceList) {
    sandbox_.setState(mixedState());
    // The expected output is whatever the long form prints, not fixed text. This test therefore
    // checks only that the two spellings agree, for the table, for JSON and under -q.
    for (const auto& rest : std::vector<std::vector<std::string>>{{}, {"--json"}, {"-q"}}) {
        std::vector<std::string> longForm{"service", "list"};
        longForm.insert(longForm.end(), rest.begin(), rest.end());
        std::vector<std::string> shortForm{"ls"};
        shortForm.insert(shortForm.end(), rest.begin(), rest.end());
        const RunResult want = korvel(longForm);
        const RunResult got = korvel(shortForm);
        EXPECT_EQ(got.out, want.out);
        EXPECT_EQ(got.err, want.err);
        EXPECT_EQ(got.status, want.status);
    }
}

// A subcommand's unknown option is named before it runs.
TEST_F(ServiceCommand, UnknownOptionOfASubcommandIsNamed) {
    // "X" is not taken as the name, so after the suggestion warning the command still fails on the
    // missing --name. The error-mark line and the plain error line both follow the warning.
    const RunResult run = korvel({"service", "create", "--nmae", "X"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kWarnMark + "unknown option --nmae (did you mean --name?)\n" + kErrorMark +
                           "--name is required\nmissing required flag: --name\n");
    EXPECT_EQ(run.status, 1);
}

// Rows keep the order VPS, containers, apps. "expires_at" is the raw value, not the 10-character
// table form. "name" prefers the display name. The deployment with an empty branch has no
// "details" key at all rather than an empty string.
TEST_F(ServiceCommand, JSONListsRowsInFieldOrder) {
    sandbox_.setState(mixedState());
    const std::string expected = R"([
  {
    "type": "vps",
    "id": "v1",
    "name": "Kafé ☕",
    "status": "running",
    "expires_at": "2027-02-10T10:00:00+07:00",
    "details": "2C/2048MB/20GB"
  },
  {
    "type": "vps",
    "id": "v2",
    "name": "exactly-18-bytes-x",
    "status": "STOPPED",
    "expires_at": "2027-01-20",
    "details": "2C/2048MB/20GB"
  },
  {
    "type": "vps",
    "id": "v3",
    "name": "nineteen-bytes-long",
    "status": "Suspended",
    "expires_at": "",
    "details": "2C/2048MB/20GB"
  },
  {
    "type": "container",
    "id": "c1",
    "name": "cache",
    "status": "ACTIVE",
    "expires_at": "2026-12-01T00:00:00Z",
    "details": "redis/small"
  },
  {
    "type": "app",
    "id": "a1",
    "name": "site",
    "status": "failed",
    "expires_at": "2026",
    "details": "main"
  },
  {
    "type": "app",
    "id": "a2",
    "name": "docs",
    "status": "creating",
    "expires_at": ""
  }
]
)";
    // --json is honoured whether it comes before the command or after it.
    for (const auto& args : std::vector<std::vector<std::string>>{{"service", "list", "--json"},
                                                                   {"--json", "service", "list"}}) {
        const RunResult run = korvel(args);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// An empty state object yields no services of any kind. This is success, not failure, so every
// form exits 0.
TEST_F(ServiceCommand, EmptyAccountForms) {
    sandbox_.setState(json::object());
    const std::string hint = "\nCreate your first service with:\n  " + kCyan +
                             "korvel service create --name MyVM --cpu 2 --ram 1G" + kReset + "\n\n";
    // Each case pairs the arguments with the exact expected standard output. --quiet drops only
    // the "No services found" line and keeps the hint. --json prints null rather than an empty
    // array.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"service", "list"}, "\033[34m→ \033[0mNo services found\n" + hint},
        {{"service", "list", "--quiet"}, hint},
        {{"service", "list", "--json"}, "null\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = korvel(c.args);
        EXPECT_EQ(run.out, c.out) << c.args.back();
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// Every kind answers with a scripted body so the trace is known to the byte:
// one lists, one fails, one cannot be decoded.
TEST_F(ServiceCommand, VerboseReplaysDebugLinesAndTraceKindByKind) {
    // The single VPS has vcpu 1, ram 512 and storage 5, which the table renders as "1C/512MB/5GB".
    const std::string vpsBody =
        R"({"success":true,"data":[{"id":"v1","name":"web","status":"RUNNING","vcpu":1,"ram":512,"storage":5}]})";
    // "data" is an object where a list is expected, so decoding the deployments fails even though
    // the reply is a 200 with success true.
    const std::string appBody = R"({"success":true,"data":{"not":"a list"}})";
    fault("/vps/list", 200, vpsBody);
    fault("/containers/list", 500, R"({"error":"boom"})");
    fault("/github/deployments", 200, appBody);
    // The expected message comes from the same decode function and response type. The assertions
    // therefore follow that decoder's wording instead of a copied string.
    const std::string parseError = korvel::api::decode<korvel::api::DeploymentListResponse>(appBody).error().text();

    // With -v, the progress lines go to standard output ahead of the table, and the HTTP trace
    // goes to standard error. One kind listing is enough for exit status 0.
    const RunResult run = korvel({"service", "list", "-v"});
    EXPECT_EQ(run.out, kDebugMark + "Fetching VPS list...\n" + kDebugMark + "Found 1 VPS\n" + kDebugMark +
                           "Fetching containers list...\n" + kDebugMark + "Containers fetch error: boom\n" + kDebugMark +
                           "Fetching deployments list...\n" + kDebugMark + "Deployments parse error: " + parseError +
                           "\n" + "\n" + kBold + "Your Services" + kReset + " (1 total)\n" + tableHeader +
                           "vps        web                  " + kGreen + "RUNNING     " + kReset +
                           "                 1C/512MB/5GB\n\n");
    // Each request leaves four trace lines, and the bearer token is shown as "[TOKEN]". The status
    // line carries the code twice, as in "200 200 OK".
    const auto traceOf = [&](const std::string& path, const std::string& status, const std::string& body) {
        return "[DEBUG] GET " + sandbox_.url() + path + "\n[DEBUG] Auth: Bearer [TOKEN]\n[DEBUG] Response status: " +
               status + "\n[DEBUG] Response body: " + body + "\n";
    };
    // All three request traces come first, and only then the two warnings. The warnings are
    // therefore emitted after every kind has been fetched, not as each one fails.
    EXPECT_EQ(run.err, traceOf("/vps/list", "200 200 OK", vpsBody) +
                           traceOf("/containers/list", "500 500 Internal Server Error", R"({"error":"boom"})") +
                           traceOf("/github/deployments", "200 200 OK", appBody) + kYellow + "! " + kReset +
                           "Containers not listed: boom\n" + kYellow + "! " + kReset + "Apps not listed: " + parseError +
                           "\n");
    EXPECT_EQ(run.status, 0);
}

// A kind that fails leaves the rest listed, with a warning on standard error
// only; when every kind fails the command fails, so an expired login or a
// dead network never reads as an empty account.
TEST_F(ServiceCommand, FailingKindsAreSkippedWithAWarning) {
    // Containers get a 503. The apps reply decodes badly because "status" is the number 7. Only
    // the three VPS from the state remain, hence "(3 total)" and no container or app rows.
    sandbox_.setState(mixedState());
    fault("/containers/list", 503, R"({"error":"down for maintenance"})");
    fault("/github/deployments", 200, R"({"success":true,"data":[{"id":"a1","name":"x","status":7}]})");
    const RunResult run = korvel({"service", "list"});
    EXPECT_NE(run.out.find("(3 total)"), std::string::npos);
    EXPECT_EQ(run.out.find("container  "), std::string::npos);
    EXPECT_EQ(run.out.find("app        "), std::string::npos);
    EXPECT_TRUE(run.err.starts_with(kYellow + "! " + kReset + "Containers not listed: down for maintenance\n" + kYellow +
                                    "! " + kReset + "Apps not listed: "))
        << run.err;
    // Exactly two lines on standard error: one warning per failed kind and nothing else.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2);
    EXPECT_EQ(run.status, 0);

    // Neither --json nor --quiet silences the warnings. The JSON array holds only the three VPS.
    const RunResult asJSON = korvel({"service", "list", "--json", "--quiet"});
    EXPECT_EQ(json::parse(asJSON.out).size(), 3u);
    EXPECT_NE(asJSON.err.find("Containers not listed: down for maintenance\n"), std::string::npos);
    EXPECT_EQ(asJSON.status, 0);

    // The faults accumulate, so now VPS fail too and no kind succeeds. The command then prints
    // nothing on standard output, reports one error line with the 401 rendered as an expired
    // login, and exits 1. This holds for both table and JSON.
    fault("/vps/list", 401, "{}");
    for (const auto& args : std::vector<std::vector<std::string>>{{"service", "list"}, {"service", "list", "--json"}}) {
        const RunResult none = korvel(args);
        EXPECT_EQ(none.out, "");
        EXPECT_EQ(none.err, "failed to fetch services: Authentication expired. Run 'korvel auth' to re-login\n");
        EXPECT_EQ(none.status, 1);
    }
}

// One malformed element, with "vcpu" as a string, fails decoding of the whole VPS list. All four
// VPS rows are dropped, not just "v9". The container and the two apps still give "(3 total)".
TEST_F(ServiceCommand, VPSRecordOfWrongTypesDropsOnlyThatKind) {
    json state = mixedState();
    state["vps"].push_back({{"id", "v9"}, {"name", "bad"}, {"vcpu", "two"}});
    sandbox_.setState(state);
    const RunResult run = korvel({"service", "list", "-v"});
    EXPECT_NE(run.out.find(kDebugMark + "VPS parse error: "), std::string::npos);
    EXPECT_NE(run.out.find("(3 total)"), std::string::npos);
    EXPECT_EQ(run.out.find("vps        "), std::string::npos);
    EXPECT_EQ(run.status, 0);
}

// A false "success" does not discard "data": the VPS reply still yields its one row. The
// containers and apps replies carry no data, contribute nothing, and do not fail the command.
TEST_F(ServiceCommand, SuccessFalseStillListsWhatDataHolds) {
    fault("/vps/list", 200,
          R"({"success":false,"message":"maintenance","data":[{"id":"v1","name":"web","status":"RUNNING"}]})");
    fault("/containers/list", 200, R"({"success":false,"error":"maintenance"})");
    fault("/github/deployments", 200, R"({"success":false})");
    const RunResult run = korvel({"service", "list"});
    EXPECT_NE(run.out.find("(1 total)"), std::string::npos);
    EXPECT_NE(run.out.find("vps        web "), std::string::npos);
    EXPECT_EQ(run.status, 0);
}

TEST_F(ServiceCommand, TenThousandVPS) {
    // Lean records: the sandbox takes a state of at most 1 MiB.
    json list = json::array();
    // Only id, name and status are set, to keep 10000 records under the sandbox's state limit.
    for (int i = 0; i < 10000; ++i) {
        list.push_back({{"id", "id-" + std::to_string(i)}, {"name", "vm-" + std::to_string(i)}, {"status", "RUNNING"}});
    }
    sandbox_.setState({{"vps", list}});
    const RunResult run = korvel({"service", "list"});
    EXPECT_EQ(run.status, 0);
    // The count in the title covers every record, with no cap on the rows.
    EXPECT_NE(run.out.find("(10000 total)"), std::string::npos);
    EXPECT_NE(run.out.find("vps        vm-9999 "), std::string::npos);
    EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')), 10000u + 6u);  // blank, title, rule, header, rule, rows, blank

    // Lookup by name reaches the last of 10000 entries, and --json prints that record with its id.
    const RunResult info = korvel({"service", "info", "vm-9999", "--json"});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(json::parse(info.out)["id"], "id-9999");
}

// The home directory has no credentials, which gives the "not authenticated" outcome.
TEST_F(ServiceCommand, WithoutLoginNothingIsAsked) {
    TempDir emptyHome;
    for (const auto& args : std::vector<std::vector<std::string>>{{"service", "list"}, {"service", "info", "x"}}) {
        const RunResult run = korvel(args, std::nullopt, emptyHome.path());
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "not authenticated. Run 'korvel auth' to login\n");
        EXPECT_EQ(run.status, 1);
    }
    // The login check happens before any request: the sandbox saw no traffic from either command.
    EXPECT_TRUE(sandbox_.requests().empty());
}

// Each case prints an error-mark line followed by a plain error line, with nothing on standard
// output and status 1. The lookup subcommands show their usage when the name is missing. "help" is
// not a subcommand, and "Info" is matched case-sensitively, with the suggestion given afterwards
// as a warning.
TEST_F(ServiceCommand, RoutingErrors) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"service", "info"}, kErrorMark + "Usage: korvel service info <name>\nmissing service name\n"},
        {{"service", "upgrade"}, kErrorMark + "Usage: korvel service upgrade <name> [options]\nmissing service name\n"},
        {{"service", "extend"}, kErrorMark + "Usage: korvel service extend <name> [--months N]\nmissing service name\n"},
        {{"service", "help"}, kErrorMark + "Unknown service subcommand: help\nunknown subcommand: help\n"},
        {{"service", "Info", "web"}, kErrorMark + "Unknown service subcommand: Info\nunknown subcommand: Info\n" +
                                         kWarnMark + "did you mean service info?\n"},
        {{"service", "create"}, kErrorMark + "--name is required\nmissing required flag: --name\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = korvel(c.args);
        EXPECT_EQ(run.out, "");
        // Labels the failure with the subcommand word.
        EXPECT_EQ(run.err, c.err) << c.args[1];
        EXPECT_EQ(run.status, 1);
    }
}

// ---- service info -------------------------------------------------------

// An expiry `offset` from now in the first form, and the date it shows.
std::string isoFromNow(std::chrono::system_clock::duration offset, std::string* date) {
    using namespace std::chrono;
    // Flooring to whole seconds makes the text exact, so no fractional part has to be printed.
    const auto at = floor<seconds>(system_clock::now() + offset);
    // system_clock counts UTC, so flooring to days gives UTC midnight and `ymd` is the UTC date.
    const auto day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss time{at - day};
    char text[32];
    // Writes e.g. "2027-01-05" into the caller's `date`, the form the info view shows after
    // "Expires:".
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    *date = text;
    // Appends the time as e.g. "T14:03:09Z", giving "2027-01-05T14:03:09Z" overall.
    std::snprintf(text, sizeof text, "T%02ld:%02ld:%02lldZ", static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()), static_cast<long long>(time.seconds().count()));
    return *date + text;
}

// Three days and two hours gives "3 days left" in yellow. Prices print with a dot every three
// digits ("Rp 90.000"). The domain hint uses the name "web-prod", while the heading uses the
// display name.
TEST_F(ServiceCommand, InfoShowsTheDetailsWithDaysFromNow) {
    using namespace std::chrono_literals;
    std::string date;
    json record = vps("v1", "web-prod", "Web Production", "Running", isoFromNow(std::chrono::days{3} + 2h, &date));
    // Setting custom_domain_enabled to 1 turns the Custom line to a green "Enabled" with its
    // monthly price.
    record["custom_domain_enabled"] = 1;
    sandbox_.setState({{"vps", {record}}});

    const std::string expected =
        "\n" + kBold + "Web Production" + kReset + " (VPS)\n" + repeat("─", 50) + "\n" + "  Status:     " + kGreen +
        "Running" + kReset + "\n" + "  ID:         v1\n" + "  Region:     ID-BANTEN-02\n" +
        "  Node:       bnt-node-03\n" + "\n  " + kBold + "Specs:" + kReset + "\n" + "    CPU:       2 vCPU\n" +
        "    RAM:       2048 MB\n" + "    Storage:   20 GB (NVMe)\n" + "    Bandwidth: 40 Mbps\n" + "\n  " + kBold +
        "Network:" + kReset + "\n" + "    Public IP: " + kCyan + "203.0.113.24" + kReset + "\n" +
        "    Local IP:  10.20.0.11\n" + "\n  " + kBold + "Domains:" + kReset + "\n" + "    Public:    " + kCyan +
        "web.korvel.app" + kReset + " (free)\n" + "    Custom:    " + kGreen + "Enabled" + kReset +
        " (+Rp 25.000/month)\n" + "               Run '" + kCyan + "korvel domain list web-prod" + kReset +
        "' to see custom domains\n" + "\n  " + kBold + "Subscription:" + kReset + "\n" +
        "    Price:     Rp 90.000/month\n" + "    Expires:   " + date + " (" + kYellow + "3 days left" + kReset +
        ")\n" + "\n";
    // -v turns on no request trace for this command.
    const RunResult run = korvel({"service", "info", "web-prod", "-v"});
    // The whole view is compared byte for byte, including the 50-wide rule and every label's
    // padding.
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// Remaining time counts whole days with the hours dropped, so 7 days 5 hours counts as 7. It stays
// plain at 8 days or more and turns yellow at 7 or fewer. One day is singular. 12 hours past still
// reads "today", and 25 hours past reads "expired" in red.
TEST_F(ServiceCommand, InfoExpiryCountsAgainstTheClock) {
    using namespace std::chrono_literals;
    const struct {
        std::chrono::system_clock::duration offset;
        std::string label;
    } cases[] = {
        {std::chrono::days{30} + 1h, "30 days left)"},
        {std::chrono::days{8} + 10min, "8 days left)"},
        {std::chrono::days{7} + 5h, kYellow + "7 days left" + kReset + ")"},
        {1h + std::chrono::days{1}, kYellow + "1 day left" + kReset + ")"},
        {-12h, kYellow + "today" + kReset + ")"},
        {-25h, kRed + "expired" + kReset + ")"},
    };
    for (const auto& c : cases) {
        std::string date;
        // The state is replaced for each case, so only the one VPS with this case's expiry exists.
        sandbox_.setState({{"vps", {vps("v1", "web", "", "RUNNING", isoFromNow(c.offset, &date))}}});
        const RunResult run = korvel({"service", "info", "web"});
        // The label ends with ")" so that plain labels prove no colour code surrounds the count.
        EXPECT_NE(run.out.find("    Expires:   " + date + " (" + c.label + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(ServiceCommand, InfoJSONIsTheDecodedRecord) {
    json record = vps("v1", "web", "Web & Co", "RUNNING", "soon");
    record["extra"] = "dropped";
    record.erase("node");
    sandbox_.setState({{"vps", {record}}});
    const RunResult run = korvel({"--json", "service", "info", "Web & Co"});
    EXPECT_EQ(run.out, R"({
  "id": "v1",
  "name": "web",
  "display_name": "Web \u0026 Co",
  "status": "RUNNING",
  "vcpu": 2,
  "ram": 2048,
  "storage": 20,
  "storage_type": "NVMe",
  "bandwidth": 40,
  "price": 90000,
  "expired_at": "soon",
  "region": "ID-BANTEN-02",
  "node": "",
  "ipv4_public": "203.0.113.24",
  "ipv4_local": "10.20.0.11",
  "domain": "web.korvel.app",
  "custom_domain_enabled": 0,
  "custom_domain_price": 25000
}
)");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(ServiceCommand, InfoLookupOutcomes) {
    json state = mixedState();
    // "vps-123" carries a display name, so it can be looked up either way.
    state["vps"].push_back(vps("v7", "vps-123", "MyVM", "RUNNING", ""));
    sandbox_.setState(state);

    // Found by display name and by name; the heading shows the display name.
    for (const std::string name : {"MyVM", "vps-123"}) {
        const RunResult run = korvel({"service", "info", name});
        // rfind(..., 0) == 0 checks that the output begins with the heading.
        EXPECT_EQ(run.out.rfind("\n" + kBold + "MyVM" + kReset + " (VPS)\n", 0), 0u) << name;
        // The custom-domain hint repeats the argument exactly as typed: "MyVM" or "vps-123".
        EXPECT_NE(run.out.find("korvel domain enable " + name + kReset), std::string::npos);
        EXPECT_EQ(run.status, 0);
    }
    // Not found: other case, a container's name, an identifier, odd input.
    const std::string longName(10000, 'x');
    // Lookup is exact and case-sensitive, covers VPS only (so "cache" and the id "v7" miss), and
    // takes "--help" as a name. Quotes, blanks, invalid UTF-8 and a 10000-byte name all reach the
    // not-found path.
    for (const std::string name : {"myvm", " MyVM", "cache", "v7", "--help", "a b", "it's \"quoted\"", "100% {}",
                                   "bad\xff\xfeutf8", longName.c_str()}) {
        const RunResult run = korvel({"service", "info", name});
        EXPECT_EQ(run.out, "");
        // Shown as terminalSafe shows it: bytes that are not UTF-8 as U+FFFD.
        const std::string shown = korvel::terminalSafe(name);
        // The not-found report is two lines, and both show the name as terminalSafe renders it.
        EXPECT_EQ(run.err, kErrorMark + "Service '" + shown + "' not found\nservice not found: " + shown + "\n");
        EXPECT_EQ(run.status, 1);
    }
}

// Characters special to shells, formats and JSON still match, and the name prints verbatim in the
// heading. With no display name, the heading falls back to the name.
TEST_F(ServiceCommand, InfoNamesWithOddCharactersAreFound) {
    const std::string name = "50% \"off\" {} it's";
    sandbox_.setState({{"vps", {vps("v1", name, "", "RUNNING", "")}}});
    const RunResult run = korvel({"service", "info", name});
    EXPECT_EQ(run.out.rfind("\n" + kBold + name + kReset + " (VPS)\n", 0), 0u);
    EXPECT_EQ(run.status, 0);
}

// The first three failures print only the plain error line. The reply with success false and no
// data reaches the not-found path instead, which is the one case with the error mark.
TEST_F(ServiceCommand, InfoFailuresAreReturnedWithoutARedLine) {
    const struct {
        int status;
        std::string body;
        std::string err;
    } cases[] = {
        {500, R"({"error":"boom"})", "failed to fetch services: boom\n"},
        {401, "{}", "failed to fetch services: Authentication expired. Run 'korvel auth' to re-login\n"},
        {200, R"({"success":true,"data":[{"id":"v1","name":"web","vcpu":"two"}]})",
         "failed to parse response: " +
             korvel::api::decode<korvel::api::VPSListResponse>(R"({"data":[{"vcpu":"two"}]})").error().text() +
             "\n"},
        {200, R"({"success":false,"message":"maintenance"})", kErrorMark + "Service 'web' not found\nservice not found: web\n"},
    };
    for (const auto& c : cases) {
        // setFaults replaces the list directly, so the cases do not pile up the way fault() calls
        // would.
        sandbox_.setFaults(json::array({{{"method", "GET"}, {"path", "/vps/list"}, {"status", c.status}, {"body", c.body}}}));
        const RunResult run = korvel({"service", "info", "web"});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err) << c.body;
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace

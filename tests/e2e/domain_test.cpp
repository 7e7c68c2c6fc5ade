// The domain commands: the real binary against the sandbox, comparing the
// exact bytes on both streams, the exit status, what was sent and what the
// service holds afterwards.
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

using namespace korvel::test::ansi;
using nlohmann::json;
using korvel::test::RunResult;
using korvel::test::TempDir;

// Builds a rule of 60 box-drawing characters plus a newline. Each character takes more than one
// byte in UTF-8, so the string is longer than 60 bytes. Tests compare it byte for byte with the
// list's title and header separators.
std::string rule60() {
    std::string line;
    for (int i = 0; i < 60; ++i) line += "─";
    return line + "\n";
}

// These identifiers of the two main scripted servers reappear in expected request paths, request
// bodies and the TXT record value. Changing one means changing those expectations too.
constexpr const char* webID = "3f2a9c1e-web";
constexpr const char* dbID = "8b1d4f60-db";
// An identifier that would add a query parameter, or cut the query short,
// if it went into the list's address unescaped.
constexpr const char* oddID = "odd&vps_id=3f2a9c1e-web#x";

// Seeds the sandbox's server list so that each entry serves a lookup or add-on case. web-prod has
// the add-on at 1 and a public IPv4 that becomes the A record. db-staging has it at 0 and price
// 15000, shown as "Rp 15.000". legacy has the value 2, which the tests expect to behave as off.
// The odd entry carries the identifier that needs escaping, and bare has no domains, for the
// empty-list path.
json scriptedServers() {
    return json::array({
        {{"id", webID}, {"name", "web-prod"}, {"display_name", "Web Production"}, {"status", "RUNNING"},
         {"ipv4_public", "203.0.113.24"}, {"custom_domain_enabled", 1}, {"custom_domain_price", 10000}},
        {{"id", dbID}, {"name", "db-staging"}, {"display_name", ""}, {"status", "STOPPED"},
         {"custom_domain_enabled", 0}, {"custom_domain_price", 15000}},
        {{"id", "legacy-2"}, {"name", "legacy"}, {"status", "RUNNING"}, {"custom_domain_enabled", 2},
         {"custom_domain_price", 1234567}},
        {{"id", oddID}, {"name", "odd"}, {"display_name", "Odd One"}, {"custom_domain_enabled", 1}},
        {{"id", "empty-1"}, {"name", "bare"}, {"custom_domain_enabled", 1}},
    });
}

// Builds one stored domain record. ssl_status is set to the same value as status, so verify's SSL
// line equals its Status line unless a test changes it through the sandbox control.
json domainEntry(int id, const std::string& vps, const std::string& domain, const std::string& status,
                 const std::string& createdAt) {
    return {{"id", id}, {"vps_id", vps}, {"domain", domain}, {"status", status}, {"ssl_status", status},
            {"created_at", createdAt}};
}

// Five records belong to web-prod and cover the list's colours, three date formats plus an empty
// one, and a 35-character name that overflows the 30-character column. The sixth belongs to the
// odd identifier. Tests that compare counts call scriptedDomains().size(), so adding an entry here
// keeps them consistent.
json scriptedDomains() {
    return json::array({
        domainEntry(1, webID, "shop.example.com", "active", "2025-01-15T10:00:00Z"),
        domainEntry(2, webID, "www.shop.example.com", "pending", "2025-02-01 08:30:00"),
        domainEntry(3, webID, "old-shop.example.net", "failed", "2024-11-30"),
        domainEntry(4, webID, "caps.example.org", "Active", ""),
        domainEntry(5, webID, "a-rather-long-subdomain.example.com", "verifying", "2025-03-03T00:00:00Z"),
        domainEntry(6, oddID, "odd.example.com", "active", "2025-04-04T04:04:04Z"),
    });
}

// sandbox_ is static and used from static helpers, so one sandbox serves the whole suite and SetUp
// must reset it before every test.
class DomainCommands : public korvel::test::SandboxSuite<DomainCommands> {
protected:
    // Faults are cleared first so a fault scripted by the previous test cannot answer here. The
    // state is rebuilt from the scripted lists, which undoes adds, removals and payments from
    // earlier tests.
    void SetUp() override {
        sandbox_->clearFaults();
        sandbox_->setState(json{{"vps", scriptedServers()}, {"domains", scriptedDomains()}});
        sandbox_->clearRequests();
        logIn();
    }

    // Replaces the whole fault list with this one entry, dropping any earlier fault. Requests to
    // that path then get the given status and raw body. Loops over failure cases rely on this
    // replacement between iterations.
    static void fault(const std::string& path, int status, const std::string& body) {
        sandbox_->setFaults(json::array({{{"path", path}, {"status", status}, {"body", body}}}));
    }

    // Returns the raw body string of the most recent logged request. Comparing it with a literal
    // also checks key order and compact encoding.
    static std::string lastBody() { return sandbox_->requests().back()["body"].get<std::string>(); }

    // Reads a fresh state snapshot and collects every stored domain name. Tests compare its size
    // with scriptedDomains().size() to show nothing was added or removed.
    static std::vector<std::string> domainsHeld() {
        const json state = sandbox_->state();
        std::vector<std::string> names;
        for (const auto& d : state["domains"]) names.push_back(d["domain"].get<std::string>());
        return names;
    }

    // Returns the first stored record with this name, or JSON null when there is none. Removal
    // tests check is_null() on the result.
    static json domainHeld(const std::string& name) {
        const json state = sandbox_->state();
        for (const auto& d : state["domains"]) {
            if (d["domain"] == name) return d;
        }
        return nullptr;
    }

    // Finds a server by identifier in a fresh snapshot and returns null when it is absent. Tests
    // use it to read custom_domain_enabled before and after payment.
    static json vpsHeld(const std::string& id) {
        const json state = sandbox_->state();
        for (const auto& v : state["vps"]) {
            if (v["id"] == id) return v;
        }
        return nullptr;
    }
};

// Each log entry is the method and path. A command that stops right after resolving the server
// name leaves exactly this one entry.
const std::vector<std::string> lookupOnly = {"GET /vps/list"};
// This is the expected log when argument errors, missing login or a declined prompt stop a command
// before it sends anything.
const std::vector<std::string> nothingSent = {};

// ---- routing -------------------------------------------------------------

TEST_F(DomainCommands, BareWordAndHelpFlagsPrintTheHelpPage) {
    // The output of "help domain" is the reference page, and every other spelling below must match
    // its stdout exactly. The kReset in the search shows the command name is styled and reset
    // before the dash.
    const RunResult help = korvel({"help", "domain"});
    ASSERT_EQ(help.status, 0);
    ASSERT_NE(help.out.find("korvel domain" + kReset + " - Manage custom domains"), std::string::npos);
    // Both command words and both help flags reach the same page. A help flag wins even when a
    // subcommand follows, as in "domains --help list".
    for (const std::vector<std::string>& args : {std::vector<std::string>{"domain"}, {"domains"}, {"domain", "-h"},
                                                 {"domains", "--help", "list"}, {"help", "domains"}}) {
        // Failures are labelled by the last argument because several cases share the first one.
        SCOPED_TRACE(args.back());
        const RunResult r = korvel(args);
        EXPECT_EQ(r.out, help.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // Nothing clears the log inside the loop, so this single check covers all five runs.
    EXPECT_EQ(received(), nothingSent);
}

TEST_F(DomainCommands, MissingArgumentsAndUnknownWordsAnswerWithoutSendingAnything) {
    // after defaults to empty, so most cases end right after the error line. Only the
    // mistyped-case entry appends a suggestion.
    struct Case {
        std::vector<std::string> args;
        std::string redLine, error;
        std::string after = "";  // what follows the error's line
    };
    // Each case writes nothing to stdout and two lines to stderr: the marked usage or unknown-word
    // line, then the plain error. "--yes" is not taken as a domain. "help" is unknown under
    // domain, although "domain -h" prints help. "List" differs only by case and so earns a
    // suggestion. "100%s" must come out literally.
    const std::vector<Case> cases = {
        {{"domain", "enable"}, "Usage: korvel domain enable <vps-name>", "missing VPS name"},
        {{"domain", "list"}, "Usage: korvel domain list <vps-name>", "missing VPS name"},
        {{"domains", "ls"}, "Usage: korvel domain list <vps-name>", "missing VPS name"},
        {{"domain", "add"}, "Usage: korvel domain add <vps-name> <domain>", "missing VPS name or domain"},
        {{"domain", "add", "web-prod"}, "Usage: korvel domain add <vps-name> <domain>", "missing VPS name or domain"},
        {{"domain", "verify"}, "Usage: korvel domain verify <domain>", "missing domain"},
        {{"domain", "remove"}, "Usage: korvel domain remove <domain>", "missing domain"},
        {{"domain", "rm", "--yes"}, "Usage: korvel domain remove <domain>", "missing domain"},
        {{"domain", "help"}, "Unknown domain subcommand: help", "unknown subcommand: help"},
        {{"domain", "List", "web-prod"}, "Unknown domain subcommand: List", "unknown subcommand: List",
         kWarnMark + "did you mean domain list?\n"},
        {{"domain", "100%s", "web-prod"}, "Unknown domain subcommand: 100%s", "unknown subcommand: 100%s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.out, "");
        // The expected stderr joins the marked line, the error and the optional suggestion with no
        // extra blank lines.
        EXPECT_EQ(r.err, kErrorMark + c.redLine + "\n" + c.error + "\n" + c.after);
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(received(), nothingSent);
}

TEST_F(DomainCommands, NotLoggedInFailsBeforeAnythingIsSent) {
    // An empty temporary directory passed as the run's third argument. Every subcommand fails with
    // the same single line, even with -y, and sends nothing, so the login check comes before the
    // lookup and the prompts.
    TempDir loggedOut;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"domain", "enable", "db-staging", "-y"}, {"domain", "list", "web-prod"},
          {"domain", "add", "web-prod", "blog.example.com"}, {"domain", "verify", "shop.example.com"},
          {"domain", "remove", "shop.example.com", "-y"}}) {
        SCOPED_TRACE(args[1]);
        const RunResult r = korvel(args, std::nullopt, loggedOut.path());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "not authenticated. Run 'korvel auth' to login\n");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(received(), nothingSent);
}

// Each lookup outcome is run against all three commands that resolve a server name: enable, list
// and add. Each must print only the error and stop after GET /vps/list.
TEST_F(DomainCommands, LookupFailuresAreReturnedUnchanged) {
    struct Case {
        std::optional<std::pair<int, std::string>> listAnswer;  // scripted /vps/list answer
        std::string name, error;
    };
    // Names with a space and a percent sign are echoed as given. A 500 answer appends its error
    // field to a fixed prefix. A 200 answer whose data is an object instead of a list is reported
    // as a parse failure.
    const std::vector<Case> cases = {
        {std::nullopt, "myvm", "VPS 'myvm' not found"},
        {std::nullopt, "web prod 100%", "VPS 'web prod 100%' not found"},
        {std::pair{500, R"({"success":false,"error":"database down"})"}, "web-prod",
         "failed to fetch VPS list: database down"},
        {std::pair{200, R"({"success":true,"data":{"vps":[]}})"}, "web-prod",
         "failed to parse response: json: cannot unmarshal object into field \"data\" of type list"},
    };
    for (const auto& c : cases) {
        // Fault state carries over between cases, so the nullopt branch clears faults explicitly.
        // Otherwise the previous case's scripted answer would still apply.
        if (c.listAnswer) {
            fault("/vps/list", c.listAnswer->first, c.listAnswer->second);
        } else {
            sandbox_->clearFaults();
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"domain", "enable", c.name, "--yes"}, {"domain", "list", c.name},
              {"domain", "add", c.name, "blog.example.com"}}) {
            SCOPED_TRACE(args[1] + " " + c.name);
            // The log is cleared before each run so lookupOnly is compared per command, not
            // against the log accumulated over earlier commands.
            sandbox_->clearRequests();
            const RunResult r = korvel(args);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.error + "\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(received(), lookupOnly);
        }
    }
}

// ---- enable --------------------------------------------------------------

std::string enableQuestion(const std::string& name, const std::string& price) {
    // Each test passes the price already formatted, with dots grouping thousands: 15000 gives "Rp
    // 15.000". The prompt has no trailing newline because the answer is read on the same line.
    return "\nEnable custom domain for " + kCyan + name + kReset + "?\nPrice: " + kYellow + price + "/month" + kReset +
           "\n\nProceed with payment? [y/N]: ";
}

// "Web Production" matches by display name, and the message uses that name. With the add-on
// already at 1, neither form sends the POST, and --json leaves the text unchanged.
TEST_F(DomainCommands, EnableOnAnActiveAddonOnlySaysSo) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"domain", "enable", "Web Production"},
          {"domain", "enable", "Web Production", "--json"}}) {
        sandbox_->clearRequests();
        const RunResult r = korvel(args);
        EXPECT_EQ(r.out, kOkMark + "Custom domain is already enabled for Web Production\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(received(), lookupOnly);
    }
}

// "n", a full "yes", an empty line and no input at all each cancel with status 0 after the
// question is printed. --json does not skip the prompt.
TEST_F(DomainCommands, DecliningThePaymentSendsNothing) {
    struct Case {
        std::string name, price, input;
        bool json = false;
    };
    // legacy's price of 1234567 shows the grouping repeated every three digits: "Rp 1.234.567".
    const std::vector<Case> cases = {
        {"db-staging", "Rp 15.000", "n\n"},
        {"db-staging", "Rp 15.000", "yes\n"},
        {"db-staging", "Rp 15.000", "", true},
        {"legacy", "Rp 1.234.567", "\n"},  // 2 is not 1: the add-on is off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " answering " + c.input);
        sandbox_->clearRequests();
        std::vector<std::string> args = {"domain", "enable", c.name};
        if (c.json) args.push_back("--json");
        const RunResult r = korvel(args, c.input);
        EXPECT_EQ(r.out, enableQuestion(c.name, c.price) + kInfoMark + "Cancelled\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(received(), lookupOnly);
    }
    // After all four declines, db-staging's stored add-on value is still 0.
    EXPECT_EQ(vpsHeld(dbID)["custom_domain_enabled"], 0);
}

// Amount and url come from the service's answer. The last line promises activation after payment
// rather than reporting it.
std::string invoiceOutput(const std::string& amount, const std::string& url) {
    return kInfoMark + "Creating invoice...\n" + kOkMark + "Invoice created!\n\n  Amount: " + amount +
           "\n  Pay at: " + kCyan + url + kReset + "\n\n" + kInfoMark +
           "After payment, custom domain will be automatically enabled\n";
}

// The sandbox generates the invoice identifier, so it is captured from stdout. It then builds the
// exact expected output and pays the invoice.
TEST_F(DomainCommands, EnableAfterYesCreatesTheInvoiceAndPayingItEnablesTheAddon) {
    const RunResult r = korvel({"domain", "enable", "db-staging"}, "Y\n");
    std::smatch invoice;
    // ASSERT stops the test when no identifier appears, since invoice[1] would then be unusable
    // below.
    ASSERT_TRUE(std::regex_search(r.out, invoice, std::regex("invoices/(INV-[0-9A-F]+)")));
    EXPECT_EQ(r.out, enableQuestion("db-staging", "Rp 15.000") +
                         invoiceOutput("Rp 15.000", "https://checkout.korvel.test/invoices/" + invoice[1].str()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "POST /vps/addon/custom-domain"}));
    // The POST body carries only the server's identifier, not its name.
    EXPECT_EQ(lastBody(), R"({"vps_id":"8b1d4f60-db"})");

    // Enabled only once paid.
    EXPECT_EQ(vpsHeld(dbID)["custom_domain_enabled"], 0);
    // This sandbox control call simulates paying the invoice. Only after it does the stored value
    // become 1, and a second enable then reports "already enabled" without prompting.
    sandbox_->control("/__sandbox/addon/pay", {{"invoice_id", invoice[1].str()}});
    EXPECT_EQ(vpsHeld(dbID)["custom_domain_enabled"], 1);
    const RunResult again = korvel({"domain", "enable", "db-staging"});
    EXPECT_EQ(again.out, kOkMark + "Custom domain is already enabled for db-staging\n");
}

// --yes skips both the question and the price line. The amount comes from the answer's amount
// field, 12000 giving "Rp 12.000". The url is printed as received, query and percent sequence
// included.
TEST_F(DomainCommands, EnableWithYesNeitherAsksNorShowsThePrice) {
    fault("/vps/addon/custom-domain", 200,
          R"({"success":true,"data":{"invoice_url":"https://pay.example/i/1?a=1&b=%41","amount":12000}})");
    const RunResult r = korvel({"domain", "enable", "db-staging", "--yes"});
    EXPECT_EQ(r.out, invoiceOutput("Rp 12.000", "https://pay.example/i/1?a=1&b=%41"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "POST /vps/addon/custom-domain"}));
}

// --json placed before "domain" also works. The prompt and "Creating invoice..." still appear,
// then the service's body verbatim replaces the invoice summary. Adding -q removes the info line
// and leaves only the body.
TEST_F(DomainCommands, EnableWithJsonPrintsTheRawAnswerAfterTheDialogue) {
    const std::string answer = R"({"success":true,"data":{"invoice_url":"https://x.test/i","amount":15000}})";
    fault("/vps/addon/custom-domain", 200, answer);
    const RunResult asked = korvel({"--json", "domain", "enable", "db-staging"}, "y\n");
    EXPECT_EQ(asked.out,
              enableQuestion("db-staging", "Rp 15.000") + kInfoMark + "Creating invoice...\n" + answer + "\n");
    EXPECT_EQ(asked.status, 0);
    const RunResult quiet = korvel({"domain", "enable", "db-staging", "--json", "-y", "-q"});
    EXPECT_EQ(quiet.out, answer + "\n");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 0);
}

// All four failures happen after "Creating invoice..." is printed, so stdout keeps that line. A
// 200 answer with success false prints its message twice, marked and then plain, with %, braces
// and format letters kept literal. A 402 prefixes the error field. A string amount and an HTML
// body are parse errors.
TEST_F(DomainCommands, EnableFailures) {
    struct Case {
        int status;
        std::string body, out, err;
    };
    const std::string creating = kInfoMark + "Creating invoice...\n";
    const std::vector<Case> cases = {
        {200, R"({"success":false,"message":"Quota 100% used: {} %s %d"})", creating,
         kErrorMark + "Quota 100% used: {} %s %d\nQuota 100% used: {} %s %d\n"},
        {402, R"({"success":false,"error":"payment gateway down"})", creating,
         "failed to enable custom domain: payment gateway down\n"},
        {200, R"({"success":true,"data":{"invoice_url":"x","amount":"12000"}})", creating,
         "failed to parse response: json: cannot unmarshal string into field \"data.amount\" of type int\n"},
        {200, "<html>busy</html>", creating,
         "failed to parse response: invalid JSON: invalid character '<' looking for beginning of value\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        fault("/vps/addon/custom-domain", c.status, c.body);
        const RunResult r = korvel({"domain", "enable", "db-staging", "-y"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

// ---- list ----------------------------------------------------------------

std::string listTitle(const std::string& name) {
    // The heading uses the name as resolved, which is the display name when the server has one.
    return "\n" + kBold + "Custom Domains for " + name + kReset + "\n" + rule60();
}

// Exactly "active" is green and "failed" red, while pending, verifying and the capitalised
// "Active" are yellow. Names are padded to 30 columns and statuses to 12, each followed by a
// space, so the 35-character name gets one space. Dates are cut to their first 10 characters, and
// an empty date leaves only the space. odd.example.com is absent because the query uses web-prod's
// identifier.
TEST_F(DomainCommands, ListShowsEveryStatusInItsColour) {
    const std::string expected =
        listTitle("Web Production") +
        "DOMAIN                         STATUS       CREATED\n" + rule60() +
        "shop.example.com               " + kGreen + "active      " + kReset + " 2025-01-15\n" +
        "www.shop.example.com           " + kYellow + "pending     " + kReset + " 2025-02-01\n" +
        "old-shop.example.net           " + kRed + "failed      " + kReset + " 2024-11-30\n" +
        "caps.example.org               " + kYellow + "Active      " + kReset + " \n" +
        "a-rather-long-subdomain.example.com " + kYellow + "verifying   " + kReset + " 2025-03-03\n" +
        "\n";
    // "ls" must give the same output and requests as "list". The log is cleared per word so each
    // comparison covers one run.
    for (const std::string word : {"list", "ls"}) {
        SCOPED_TRACE(word);
        sandbox_->clearRequests();
        const RunResult r = korvel({"domains", word, "Web Production"});
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "GET /vps/domains/list?vps_id=3f2a9c1e-web"}));
    }
}

// The identifier contains &, = and #, and each is percent-encoded so the whole string stays one
// vps_id value. Unencoded, & would start a second vps_id parameter and # would end the query. The
// single returned domain shows the sandbox received the full identifier.
TEST_F(DomainCommands, ListEscapesTheIdentifierAsOneQueryValue) {
    const RunResult r = korvel({"domain", "list", "odd"});
    EXPECT_EQ(r.out, listTitle("odd") + "DOMAIN                         STATUS       CREATED\n" + rule60() +
                         "odd.example.com                " + kGreen + "active      " + kReset + " 2025-04-04\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list",
                                                    "GET /vps/domains/list?vps_id=odd%26vps_id%3D3f2a9c1e-web%23x"}));
}

// With no domains the title still prints, then an info line and a hint naming the server. --quiet
// removes only the info-marked line.
TEST_F(DomainCommands, EmptyListShowsTheHintAndQuietKeepsAllButTheInfoLine) {
    const std::string hint = "\nAdd a domain with: " + kCyan + "korvel domain add bare <domain>" + kReset + "\n";
    const RunResult r = korvel({"domain", "list", "bare"});
    EXPECT_EQ(r.out, listTitle("bare") + kInfoMark + "No custom domains configured\n" + hint);
    EXPECT_EQ(r.status, 0);
    const RunResult quiet = korvel({"domain", "list", "bare", "--quiet"});
    EXPECT_EQ(quiet.out, listTitle("bare") + hint);
    EXPECT_EQ(quiet.status, 0);
}

// An add-on value of 0 makes list stop after the lookup with a warning on stdout and status 0.
// --json does not turn this into JSON output.
TEST_F(DomainCommands, ListWithoutTheAddonWarnsAndSucceedsAlsoWithJson) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"domain", "list", "db-staging"}, {"domain", "list", "db-staging", "--json"}}) {
        sandbox_->clearRequests();
        const RunResult r = korvel(args);
        EXPECT_EQ(r.out, kWarnMark + "Custom domain is not enabled for db-staging\n\nRun '" + kCyan +
                             "korvel domain enable db-staging" + kReset + "' to activate\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(received(), lookupOnly);
    }
}

// The answer is printed exactly as received, so an unknown field like "extra" survives in the
// output.
TEST_F(DomainCommands, ListWithJsonPrintsTheRawAnswer) {
    const std::string answer =
        R"({"success":true,"data":[{"id":9,"domain":"a.example.com","status":"active","extra":[1]}]})";
    fault("/vps/domains/list", 200, answer);
    const RunResult r = korvel({"domain", "list", "web-prod", "--json"});
    EXPECT_EQ(r.out, answer + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// stdout stays empty because list prints its title only after a good answer. A 503 appends the
// message field to a fixed prefix. An object instead of a list, and a numeric status, are parse
// errors naming the field path.
TEST_F(DomainCommands, ListFailures) {
    struct Case {
        int status;
        std::string body, err;
    };
    const std::vector<Case> cases = {
        {503, R"({"success":false,"message":"maintenance 100%"})", "failed to list domains: maintenance 100%\n"},
        {200, R"({"success":true,"data":{"domains":[]}})",
         "failed to parse response: json: cannot unmarshal object into field \"data\" of type list\n"},
        {200, R"({"success":true,"data":[{"domain":"a.example.com","status":7}]})",
         "failed to parse response: json: cannot unmarshal number 7 into field \"data.status\" of type string\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        fault("/vps/domains/list", c.status, c.body);
        const RunResult r = korvel({"domain", "list", "web-prod"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

// -v writes each request's method and full URL to stderr with a [DEBUG] prefix, and -q does not
// suppress them. The last check requires that the auth token never appears in that output.
TEST_F(DomainCommands, VerboseTracesTheRequests) {
    const RunResult r = korvel({"domain", "list", "bare", "-v", "-q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("[DEBUG] GET " + sandbox_->url() + "/vps/list\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[DEBUG] GET " + sandbox_->url() + "/vps/domains/list?vps_id=empty-1\n"), std::string::npos);
    EXPECT_EQ(r.err.find(sandbox_->token()), std::string::npos);
}

// ---- add -----------------------------------------------------------------

std::string recordLines(const std::string& type, const std::string& name, const std::string& value) {
    // Each record takes two lines: the type in cyan after a two-space indent, then the name, and
    // below it the value after an arrow indented ten spaces. Callers pass the type already padded
    // to six characters, matching the binary.
    return "  " + kCyan + type + kReset + "  " + name + "\n          → " + value + "\n";
}

// Without a fault, the sandbox builds the records itself. The A record points at web-prod's IPv4,
// and the TXT record sits under a verify prefix with a value containing the server's identifier.
// Each record is followed by its description in yellow and a blank line. The new domain is stored
// as pending under web-prod.
TEST_F(DomainCommands, AddShowsTheRecordsToCreate) {
    const RunResult r = korvel({"domain", "add", "Web Production", "blog.example.com"});
    EXPECT_EQ(r.out, kInfoMark + "Adding domain blog.example.com...\n" + kOkMark + "Domain added!\n\n" + kBold +
                         "Configure these DNS records:" + kReset + "\n\n" +
                         recordLines("A     ", "blog.example.com", "203.0.113.24") + "          " + kYellow +
                         "Points the domain at the VPS" + kReset + "\n\n" +
                         recordLines("TXT   ", "_korvel-verify.blog.example.com", "korvel-verify=3f2a9c1e-web") +
                         "          " + kYellow + "Proves that you own the domain" + kReset + "\n\n" +
                         "After configuring DNS, run: " + kCyan + "korvel domain verify blog.example.com" + kReset +
                         "\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "POST /vps/domains/add"}));
    // The literal string comparison pins the key order, with domain before vps_id.
    EXPECT_EQ(lastBody(), R"({"domain":"blog.example.com","vps_id":"3f2a9c1e-web"})");
    EXPECT_EQ(domainHeld("blog.example.com")["status"], "pending");
    EXPECT_EQ(domainHeld("blog.example.com")["vps_id"], webID);
}

// The binary pads types to six characters but does not cut longer ones, so CNAME12 stays whole. A
// missing type becomes six spaces and a null value an empty string. A missing description still
// prints the yellow and reset codes around nothing, while percent and brace text passes through
// literally.
TEST_F(DomainCommands, AddWithoutDescriptionsAndWithLongTypes) {
    fault("/vps/domains/add", 200,
          R"({"success":true,"data":{"domain":"b.example.com","dns_records":[)"
          R"({"type":"CNAME12","name":"www.b.example.com","value":"b.example.com"},)"
          R"({"name":"n","value":null,"description":"100% {} %s"}]}})");
    const RunResult r = korvel({"domain", "add", "web-prod", "b.example.com"});
    EXPECT_EQ(r.out, kInfoMark + "Adding domain b.example.com...\n" + kOkMark + "Domain added!\n\n" + kBold +
                         "Configure these DNS records:" + kReset + "\n\n" +
                         recordLines("CNAME12", "www.b.example.com", "b.example.com") + "          " + kYellow +
                         kReset + "\n\n" + recordLines("      ", "n", "") + "          " + kYellow + "100% {} %s" +
                         kReset + "\n\n" + "After configuring DNS, run: " + kCyan + "korvel domain verify b.example.com" +
                         kReset + "\n\n");
    EXPECT_EQ(r.status, 0);
}

// -q suppresses the "Adding domain" line, so stdout parses as JSON. The two newline checks show
// the body is one compact line.
TEST_F(DomainCommands, AddWithJsonPrintsTheRawAnswer) {
    const RunResult r = korvel({"domain", "add", "web-prod", "blog.example.com", "--json", "-q"});
    const json answer = json::parse(r.out);
    EXPECT_EQ(answer["data"]["dns_records"].size(), 2u);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);  // the raw compact body, one line
    EXPECT_EQ(r.status, 0);
}

// legacy's value 2 is refused just like 0. The marked line and plain error go to stderr, the hint
// to run enable goes to stdout, and the exit status is 1 with no POST sent.
TEST_F(DomainCommands, AddWithoutTheAddonSendsNothing) {
    for (const std::string name : {"db-staging", "legacy"}) {
        sandbox_->clearRequests();
        const RunResult r = korvel({"domain", "add", name, "blog.example.com"});
        EXPECT_EQ(r.out, "\nRun '" + kCyan + "korvel domain enable " + name + kReset + "' first\n");
        EXPECT_EQ(r.err, kErrorMark + "Custom domain is not enabled for " + name + "\ncustom domain not enabled\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(received(), lookupOnly);
    }
}

// The domain is not checked here: it travels verbatim in the JSON body and
// the service's refusal is what the user sees.
TEST_F(DomainCommands, BadDomainsAreSentVerbatimAndRefusedByTheService) {
    // The cases cover a space, upper case, a trailing dot, a non-ASCII letter, a 10000-character
    // name (9996 'a' plus ".com"), URL-special characters and markup.
    const std::vector<std::string> bad = {
        "my shop.example.com", "Shop.Example.com", "shop.example.com.", "kafé.example.com",
        std::string(9996, 'a') + ".com", "a&b.example.com", "a#b.example.com", "a%b.example.com",
        "a+b.example.com", "a/b.example.com", "<script>.example.com",
    };
    // Add, verify and remove each print their progress line and then the service's refusal.
    // Parsing the logged body and comparing it as JSON shows the exact string arrived, &, # and %
    // included, with no lower-casing. Verify and remove send only the domain.
    for (const auto& domain : bad) {
        // The trace is cut to 40 characters so the long name does not flood the failure output.
        SCOPED_TRACE(domain.substr(0, 40));
        sandbox_->clearRequests();
        const RunResult added = korvel({"domain", "add", "web-prod", domain});
        EXPECT_EQ(added.out, kInfoMark + "Adding domain " + domain + "...\n");
        EXPECT_EQ(added.err, "failed to add domain: invalid domain: " + domain + "\n");
        EXPECT_EQ(added.status, 1);
        EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "POST /vps/domains/add"}));
        EXPECT_EQ(json::parse(lastBody()), (json{{"domain", domain}, {"vps_id", webID}}));

        const RunResult verified = korvel({"domain", "verify", domain});
        EXPECT_EQ(verified.out, kInfoMark + "Verifying domain " + domain + "...\n");
        EXPECT_EQ(verified.err, "failed to verify domain: domain not found\n");
        EXPECT_EQ(verified.status, 1);
        EXPECT_EQ(json::parse(lastBody()), (json{{"domain", domain}}));

        const RunResult removed = korvel({"domain", "remove", domain, "-y"});
        EXPECT_EQ(removed.out, kInfoMark + "Removing domain " + domain + "...\n");
        EXPECT_EQ(removed.err, "failed to remove domain: domain not found\n");
        EXPECT_EQ(removed.status, 1);
        EXPECT_EQ(json::parse(lastBody()), (json{{"domain", domain}}));
    }
    // After all the refusals, the stored domain count is unchanged.
    EXPECT_EQ(domainsHeld().size(), scriptedDomains().size());
}

TEST_F(DomainCommands, AddFailures) {
    struct Case {
        std::optional<std::pair<int, std::string>> answer;  // scripted, else the sandbox's own
        std::string domain, err;
    };
    // The first case uses the sandbox's own handler, which rejects a domain already stored. The
    // others script the answer: a message with success false is printed twice, and a numeric ttl
    // or a record given as an array is a parse error naming the field path.
    const std::vector<Case> cases = {
        {std::nullopt, "shop.example.com", "failed to add domain: domain shop.example.com is already in use\n"},
        {std::pair{200, R"({"success":false,"message":"Limit 100% reached {} %s"})"}, "c.example.com",
         kErrorMark + "Limit 100% reached {} %s\nLimit 100% reached {} %s\n"},
        {std::pair{200, R"({"success":true,"data":{"dns_records":[{"type":"A","value":"1.2.3.4","ttl":300}]}})"},
         "c.example.com",
         "failed to parse response: json: cannot unmarshal number 300 into field \"data.dns_records.ttl\" of type "
         "string\n"},
        {std::pair{200, R"({"success":true,"data":{"dns_records":[["A","c"]]}})"}, "c.example.com",
         "failed to parse response: json: cannot unmarshal array into field \"data.dns_records\" of type object\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        if (c.answer) {
            fault("/vps/domains/add", c.answer->first, c.answer->second);
        } else {
            sandbox_->clearFaults();
        }
        const RunResult r = korvel({"domain", "add", "web-prod", c.domain});
        EXPECT_EQ(r.out, kInfoMark + "Adding domain " + c.domain + "...\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

// ---- verify --------------------------------------------------------------

std::string inProgress(const std::string& domain, const std::string& status, const std::string& ssl,
                       const std::string& records) {
    // In the in-progress output, the records block appears only when records are passed. The
    // propagation line closes the output in every case.
    std::string text = kWarnMark + "Domain verification in progress\n\n  Domain: " + domain + "\n  Status: " + status +
                       "\n  SSL:    " + ssl + "\n\n";
    if (!records.empty()) text += kBold + "Ensure these DNS records are configured:" + kReset + "\n\n" + records;
    return text + kInfoMark + "DNS propagation can take up to 24 hours. Try again later.\n";
}

// These are the records the sandbox returns for a web-prod domain, each followed by a blank line.
// Verify prints no description lines, unlike add.
std::string expectedRecords(const std::string& domain) {
    return recordLines("A     ", domain, "203.0.113.24") + "\n" +
           recordLines("TXT   ", "_korvel-verify." + domain, "korvel-verify=3f2a9c1e-web") + "\n";
}

// Verify sends one POST carrying only the domain, with no server lookup first. Because its records
// are in place, the sandbox turns the pending domain active.
TEST_F(DomainCommands, VerifyActiveVersusInProgress) {
    // A pending domain whose records exist becomes active.
    RunResult r = korvel({"domain", "verify", "www.shop.example.com"});
    EXPECT_EQ(r.out, kInfoMark + "Verifying domain www.shop.example.com...\n" + kOkMark +
                         "Domain www.shop.example.com is verified and active!\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), std::vector<std::string>{"POST /vps/domains/verify"});
    EXPECT_EQ(lastBody(), R"({"domain":"www.shop.example.com"})");
    EXPECT_EQ(domainHeld("www.shop.example.com")["status"], "active");

    struct Case {
        std::string domain;
        json control;  // what the test makes of the domain first
        std::string expected;
    };
    // Each case first sets the stored domain through the sandbox control endpoint, and dns_ready
    // false keeps the pending domain pending. The last case shows the capitalised "Active" with
    // SSL "issuing" reported as in progress, not verified.
    const std::vector<Case> cases = {
        {"www.shop.example.com", {{"status", "pending"}, {"dns_ready", false}},
         inProgress("www.shop.example.com", "pending", "pending", expectedRecords("www.shop.example.com"))},
        {"old-shop.example.net", {{"status", "failed"}},  // answered with success false
         inProgress("old-shop.example.net", "failed", "failed", expectedRecords("old-shop.example.net"))},
        {"caps.example.org", {{"status", "Active"}, {"ssl_status", "issuing"}},
         inProgress("caps.example.org", "Active", "issuing", expectedRecords("caps.example.org"))},
    };
    // The in-progress outcome still exits with status 0 and writes nothing to stderr; only the
    // stdout text differs from success.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        // The case is copied so the domain can be added to the control body without altering the
        // table.
        json control = c.control;
        control["domain"] = c.domain;
        sandbox_->control("/__sandbox/domains/status", control);
        r = korvel({"domain", "verify", c.domain});
        EXPECT_EQ(r.out, kInfoMark + "Verifying domain " + c.domain + "...\n" + c.expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Output is built from the answer's data fields. With success false, even an active status and SSL
// are shown as in progress, and the message is not printed. Records print without their
// description. An answer with no data prints empty domain, status and SSL and no records.
TEST_F(DomainCommands, VerifyShowsTheServicesDataAndNeverItsMessage) {
    struct Case {
        std::string body, expected;
    };
    const std::vector<Case> cases = {
        {R"({"success":false,"message":"not yet 100%",)"
         R"("data":{"domain":"x.example.com","status":"active","ssl_status":"active"}})",
         inProgress("x.example.com", "active", "active", "")},
        {R"({"success":true,"data":{"domain":"other.example.com","status":"pending","ssl_status":"",)"
         R"("dns_records":[{"type":"TXT","name":"t","value":"v 100%","description":"unused"}]}})",
         inProgress("other.example.com", "pending", "", recordLines("TXT   ", "t", "v 100%") + "\n")},
        {R"({"success":true})", inProgress("", "", "", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        fault("/vps/domains/verify", 200, c.body);
        const RunResult r = korvel({"domain", "verify", "x.example.com"});
        EXPECT_EQ(r.out, kInfoMark + "Verifying domain x.example.com...\n" + c.expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// With --json the body is printed verbatim with exit status 0, even when success is false. --quiet
// then also drops the progress line.
TEST_F(DomainCommands, VerifyWithJsonPrintsOnlyTheRawAnswerWhateverItSays) {
    const std::string answer = R"({"success":false,"data":{"domain":"d","status":"failed"}})";
    fault("/vps/domains/verify", 200, answer);
    RunResult r = korvel({"domain", "verify", "d.example.com", "--json"});
    EXPECT_EQ(r.out, kInfoMark + "Verifying domain d.example.com...\n" + answer + "\n");
    EXPECT_EQ(r.status, 0);
    r = korvel({"domain", "verify", "d.example.com", "--json", "--quiet"});
    EXPECT_EQ(r.out, answer + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// stdout keeps the progress line in every failure. A 500 appends the error field. A numeric ttl,
// or records given as an object instead of a list, are parse errors naming the field path.
TEST_F(DomainCommands, VerifyFailures) {
    struct Case {
        int status;
        std::string body, err;
    };
    const std::vector<Case> cases = {
        {500, R"({"success":false,"error":"resolver 100% down"})", "failed to verify domain: resolver 100% down\n"},
        {200, R"({"success":true,"data":{"status":"pending","dns_records":[{"type":"A","ttl":3600}]}})",
         "failed to parse response: json: cannot unmarshal number 3600 into field \"data.dns_records.ttl\" of type "
         "string\n"},
        {200, R"({"success":true,"data":{"status":"pending","dns_records":{"type":"A"}}})",
         "failed to parse response: json: cannot unmarshal object into field \"data.dns_records\" of type list\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        fault("/vps/domains/verify", c.status, c.body);
        const RunResult r = korvel({"domain", "verify", "shop.example.com"});
        EXPECT_EQ(r.out, kInfoMark + "Verifying domain shop.example.com...\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

// ---- remove --------------------------------------------------------------

std::string removeQuestion(const std::string& domain) {
    // Like the enable prompt, this one ends without a newline so the answer is read on the same
    // line.
    return "\nRemove domain " + kCyan + domain + kReset + "?\n\nAre you sure? [y/N]: ";
}

std::string removedOutput(const std::string& domain) {
    return kInfoMark + "Removing domain " + domain + "...\n" + kOkMark + "Domain removed successfully\n";
}

// " y " with surrounding spaces is accepted, so the answer is trimmed before it is compared. The
// request carries only the domain, and the record is gone from the sandbox afterwards.
TEST_F(DomainCommands, RemoveAsksFirstUnlessYes) {
    RunResult r = korvel({"domain", "remove", "shop.example.com"}, " y \n");
    EXPECT_EQ(r.out, removeQuestion("shop.example.com") + removedOutput("shop.example.com"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), std::vector<std::string>{"POST /vps/domains/remove"});
    EXPECT_EQ(lastBody(), R"({"domain":"shop.example.com"})");
    EXPECT_TRUE(domainHeld("shop.example.com").is_null());

    // No JSON form: --json prints the same lines.
    r = korvel({"domains", "rm", "old-shop.example.net", "--yes", "--json"});
    EXPECT_EQ(r.out, removedOutput("old-shop.example.net"));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(domainHeld("old-shop.example.net").is_null());
}

// "n", a full "yes", an empty line and closed stdin each cancel with status 0 after printing the
// question. Nothing is sent and the stored domains stay as scripted.
TEST_F(DomainCommands, DecliningTheRemovalSendsNothing) {
    for (const std::optional<std::string>& input :
         {std::optional<std::string>("n\n"), std::optional<std::string>("yes\n"), std::optional<std::string>("\n"),
          std::optional<std::string>()}) {
        // value_or gives the closed-stdin case a readable label.
        SCOPED_TRACE(input.value_or("<closed>"));
        const RunResult r = korvel({"domain", "remove", "shop.example.com"}, input);
        EXPECT_EQ(r.out, removeQuestion("shop.example.com") + kInfoMark + "Cancelled\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(received(), nothingSent);
    EXPECT_EQ(domainsHeld().size(), scriptedDomains().size());
}

// A 200 answer with success false prints its message marked and then plain, with % and braces
// literal. A string success field fails parsing. A non-JSON 502 body is reported only by its
// status code.
TEST_F(DomainCommands, RemoveFailures) {
    struct Case {
        int status;
        std::string body, err;
    };
    const std::vector<Case> cases = {
        {200, R"({"success":false,"message":"Domain locked 100% {} %s"})",
         kErrorMark + "Domain locked 100% {} %s\nDomain locked 100% {} %s\n"},
        {200, R"({"success":"yes"})",
         "failed to parse response: json: cannot unmarshal string into field \"success\" of type bool\n"},
        {502, "bad gateway", "failed to remove domain: API error: 502\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        fault("/vps/domains/remove", c.status, c.body);
        const RunResult r = korvel({"domain", "remove", "shop.example.com", "-y"});
        EXPECT_EQ(r.out, kInfoMark + "Removing domain shop.example.com...\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
    // Faults are cleared so the sandbox's own handler answers for a domain it does not hold.
    sandbox_->clearFaults();
    const RunResult unknown = korvel({"domain", "remove", "nowhere.example.com", "-y"});
    EXPECT_EQ(unknown.err, "failed to remove domain: domain not found\n");
    EXPECT_EQ(unknown.status, 1);
}

}  // namespace

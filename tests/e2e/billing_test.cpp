// service create, upgrade and extend, and the credit commands: the real
// binary against the sandbox, comparing the exact bytes on both streams,
// the exit status, what was sent and what the service holds afterwards.
#include <memory>
#include <optional>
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

const std::string notLoggedIn = "not authenticated. Run 'korvel auth' to login\n";

constexpr const char* webID = "3f2a9c1e-web";
constexpr const char* smallID = "77aa-small";
constexpr const char* unpricedID = "90bb-unpriced";

// Builds one horizontal rule of `width` box-drawing characters plus a newline. Each "─" is three
// bytes in UTF-8, so rule(45) is 136 bytes long. The expected strings are compared byte for byte,
// so the width must match the binary's.
std::string rule(int width) {
    std::string line;
    for (int i = 0; i < width; ++i) line += "─";
    return line + "\n";
}

// Pads by byte count, not display width. Text already as long as `width` comes back unchanged and
// is never cut. For example, padRight("spend", 10) gives "spend" followed by five spaces.
std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// Right-aligns by byte count. For example, "-Rp 20.000" is 10 bytes, so in width 15 it gets five
// leading spaces. Longer text is returned whole.
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Only the balance varies between tests. The other fields are fixed so that every planted state
// has the same account.
json account(std::int64_t balance) {
    return json{{"id", 1}, {"email", "demo@korvel.test"}, {"role", "user"}, {"balance", balance}};
}

// The order of these records matters. Index 1 is "small", which UpgradeOfASmallVPSNeverSendsNoRAM
// edits in place, and a created VPS is expected at index 3. The first record's stored price
// (70000) is not the formula's 90000: extend uses the stored price, while the upgrade summary uses
// the formula. The second record's empty display_name makes it show by name. The third has price 0
// and an empty expiry, so extend falls back to the formula.
json servers() {
    return json::array({
        {{"id", webID}, {"name", "web-prod"}, {"display_name", "Web Production"}, {"status", "RUNNING"},
         {"vcpu", 2}, {"ram", 2048}, {"storage", 20}, {"bandwidth", 40}, {"price", 70000},
         {"expired_at", "2027-03-01T10:00:00Z"}},
        {{"id", smallID}, {"name", "small"}, {"display_name", ""}, {"status", "STOPPED"}, {"vcpu", 1},
         {"ram", 512}, {"storage", 5}, {"bandwidth", 20}, {"price", 30000}, {"expired_at", "2027-01"}},
        {{"id", unpricedID}, {"name", "unpriced"}, {"status", "RUNNING"}, {"vcpu", 2}, {"ram", 2048},
         {"storage", 20}, {"bandwidth", 40}, {"price", 0}, {"expired_at", ""}},
    });
}

// `sandbox_` is static and shared by every test in the suite, so each test depends on SetUp
// resetting it rather than on running order.
class Billing : public korvel::test::SandboxSuite<Billing> {
protected:
    // Clears faults first, so one left by an earlier test cannot answer this test's requests. Then
    // it replaces the state with 1,000,000 of credit and logs in.
    void SetUp() override {
        sandbox_->clearFaults();
        setBalance(1000000);
        logIn();
    }

    // Replaces the whole state: the account, the three planted servers and the given transactions.
    // Any VPS created earlier in the same test, and any domains, are dropped. Clearing the request
    // log afterwards makes received() count only what follows. Faults are not touched here.
    static void setBalance(std::int64_t balance, json transactions = json::array()) {
        sandbox_->setState(json{{"account", account(balance)}, {"vps", servers()}, {"transactions", transactions}});
        sandbox_->clearRequests();
    }

    // korvel with a home that holds no login.
    RunResult stranger(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt) {
        // The temporary home lives until the return, so it exists for the whole run and is removed
        // afterwards.
        TempDir home;
        return korvel(args, std::move(input), home.path());
    }

    // A single fault object is wrapped in a one-element array, so callers can pass either one
    // fault or a list.
    static void fault(json faults) { sandbox_->setFaults(faults.is_array() ? faults : json::array({faults})); }

    // The body is passed as raw text, so non-JSON answers such as "not json" or "<html>" reach the
    // parser as they are.
    static json answerFault(const std::string& method, const std::string& path, int status, const std::string& body) {
        return {{"method", method}, {"path", path}, {"status", status}, {"body", body}};
    }

    // Reads a fresh copy of the state on each call, so it reflects what the last command did. An
    // id that matches no record gives a JSON null.
    static json vps(const std::string& id) {
        const json state = sandbox_->state();
        for (const auto& v : state["vps"]) {
            if (v["id"] == id) return v;
        }
        return nullptr;
    }

    // nlohmann's get throws if the balance is missing or not a number, which fails the test
    // instead of reading a wrong value.
    static std::int64_t balance() { return sandbox_->state()["account"]["balance"].get<std::int64_t>(); }
};

// The expected log when a command looks the VPS up and then stops before sending anything that
// changes the account.
const std::vector<std::string> lookupOnly = {"GET /vps/list"};

// ---------------------------------------------------------------- create

std::string createSummary(const std::string& name, const std::string& cpu, const std::string& ram,
                          const std::string& storage, const std::string& bandwidth, const std::string& image,
                          const std::string& estimate) {
    // The region line is fixed text, and the estimate ends with "/month". The Tip line and its
    // trailing blank line are part of every summary, so a test that checks only a prefix still
    // covers it.
    return "\n\033[1mCreate VPS\033[0m\n" + rule(45) + "  Name:      " + name + "\n  CPU:       " + cpu +
           " vCPU\n  RAM:       " + ram + " MB\n  Storage:   " + storage + " GB\n  Bandwidth: " + bandwidth +
           " Mbps\n  Image:     " + image + "\n  Region:    ID-BANTEN-02\n" + rule(45) +
           "  \033[1mEstimated Price: \033[32m" + estimate + "/month\033[0m\n\n" +
           "  \033[33mTip:\033[0m Run '\033[36mkorvel price\033[0m' to see pricing details\n\n";
}

// With only --name given, the defaults are 1 vCPU, 512 MB, 5 GB, 20 Mbps and ubuntu, estimated at
// Rp 30.000.
const std::string defaultSummary = createSummary("MyVM", "1", "512", "5", "20", "ubuntu", "Rp 30.000");

// The order ID is made by the service, so the expected output takes it from the new transaction
// rather than a constant. Paying 30000 from credits leaves 970000.
TEST_F(Billing, CreatePaysFromCreditsAndTheVPSRunsOnceCreated) {
    const RunResult r = korvel({"service", "create", "--name", "MyVM", "--yes"});
    const json state = sandbox_->state();
    ASSERT_FALSE(state["transactions"].empty());
    // The sandbox records the purchase as a transaction whose reference is the order ID the binary
    // prints.
    const std::string orderID = state["transactions"][0]["reference"];
    EXPECT_EQ(r.out, defaultSummary + kInfoMark + "Creating VPS...\n" + kOkMark + "VPS creation initiated!\n" +
                         "  Order ID: " + orderID + "\n  Price: Rp 30.000/month\n" + kInfoMark +
                         "VPS will be ready shortly. Check status with 'korvel service info MyVM'\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    const json requests = sandbox_->requests();
    // Exactly one request: with --yes, create sends the order and nothing else.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"], "/vps/order");
    // The keys come out in alphabetical order, and pay_method is always "credits" in this body.
    EXPECT_EQ(requests[0]["body"], R"({"bandwidth":20,"cpu":1,"image":"ubuntu","name":"MyVM","pay_method":"credits",)"
                                   R"("ram":512,"region":"ID-BANTEN-02","storage":5})");
    EXPECT_EQ(balance(), 1000000 - 30000);
    EXPECT_EQ(state["transactions"][0]["type"], "spend");
    EXPECT_EQ(state["transactions"][0]["amount"], 30000);

    // Listed as being created until the service has made it.
    const std::string creating = "vps        MyVM                 \033[36mCREATING    \033[0m";
    // Right after ordering, the list shows the VPS as CREATING. The padding in `creating` is part
    // of the match.
    EXPECT_NE(korvel({"service", "list"}).out.find(creating), std::string::npos);
}

// Global -y before the subcommand counts as --yes. "2G" of RAM goes out as 2048 MB, and "20G" of
// storage as 20. The estimate for these sizes is Rp 70.000.
TEST_F(Billing, CreateWithShortOptionsShowsItsEstimate) {
    const std::string devBox = createSummary("DevBox", "2", "2048", "20", "20", "debian:12", "Rp 70.000");
    const RunResult r = korvel({"-y", "service", "create", "-n", "DevBox", "-c", "2", "-r", "2G", "-s", "20G", "-i",
                                "debian:12"});
    EXPECT_TRUE(r.out.starts_with(devBox)) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sandbox_->requests()[0]["body"],
              R"({"bandwidth":20,"cpu":2,"image":"debian:12","name":"DevBox","pay_method":"credits",)"
              R"("ram":2048,"region":"ID-BANTEN-02","storage":20})");

    // 1G of bandwidth is 1024 Mbps: fifty complete 20 Mbps steps above the included 20.
    const RunResult wide = korvel({"service", "create", "-n", "Wide", "-b", "1G", "--storage", "20"}, "n\n");
    EXPECT_TRUE(wide.out.starts_with(createSummary("Wide", "1", "512", "5", "1024", "ubuntu", "Rp 1.030.000")))
        << wide.out;
}

// With 10000 of credit against a 30000 price, the order gives an invoice to pay instead of a VPS.
// The record count stays at three and the balance is untouched.
TEST_F(Billing, CreateWithoutEnoughCreditsGetsAnInvoiceAndNoVPS) {
    setBalance(10000);
    const RunResult r = korvel({"service", "create", "--name", "MyVM", "--yes"});
    const std::string head = defaultSummary + kInfoMark + "Creating VPS...\n" + kOkMark + "Invoice created!\n" +
                             "  Price: Rp 30.000/month\n  Payment URL: \033[36mhttps://checkout.korvel.test/invoices/INV-";
    // The invoice number follows "INV-" and is made by the service, so only the head and the
    // colour reset at the end are compared.
    EXPECT_TRUE(r.out.starts_with(head)) << r.out;
    EXPECT_TRUE(r.out.ends_with("\033[0m\n")) << r.out;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sandbox_->state()["vps"].size(), 3u);
    EXPECT_EQ(balance(), 10000);
}

TEST_F(Billing, CreateDeclinedSendsNothing) {
    // Only a yes answer proceeds. "yes" is itself a refusal, and so are a bare newline and end of
    // input (the empty string). Each case still exits 0.
    for (const std::string answer : {"n\n", "yes\n", "\n", ""}) {
        const RunResult r = korvel({"service", "create", "--name", "MyVM"}, answer);
        EXPECT_EQ(r.out, defaultSummary + "Create this VPS? [y/N]: " + kInfoMark + "Cancelled\n") << answer;
        EXPECT_EQ(r.status, 0);
    }
    // -q drops the "Cancelled" line but keeps the summary and the question.
    const RunResult quiet = korvel({"service", "create", "--name", "MyVM", "-q"}, "N\n");
    EXPECT_EQ(quiet.out, defaultSummary + "Create this VPS? [y/N]: ");
    // After five declined runs, not even a lookup has been sent.
    EXPECT_EQ(received(), std::vector<std::string>{});
}

TEST_F(Billing, CreateAskedAndAnsweredYes) {
    // Surrounding spaces and an upper-case Y are accepted as yes.
    const RunResult r = korvel({"service", "create", "--name", "MyVM"}, " Y \n");
    EXPECT_TRUE(r.out.starts_with(defaultSummary + "Create this VPS? [y/N]: " + kInfoMark + "Creating VPS...\n"));
    EXPECT_EQ(received(), std::vector<std::string>{"POST /vps/order"});
}

// --json replaces only the closing lines. The summary and the "Creating VPS..." line are still
// printed before the JSON object.
TEST_F(Billing, CreateJSONAndQuietForms) {
    const RunResult json = korvel({"service", "create", "--name", "MyVM", "--json", "--yes"});
    EXPECT_TRUE(json.out.starts_with(defaultSummary + kInfoMark + "Creating VPS...\n{\"success\":true,")) << json.out;
    EXPECT_TRUE(json.out.ends_with("}\n"));
    EXPECT_NE(json.out.find(R"("status":"provisioning")"), std::string::npos);

    // Quiet keeps the summary and the order ID and price lines, but drops the info and ok lines.
    const RunResult quiet = korvel({"service", "create", "--name", "Other", "-q", "-y"});
    // The newest transaction is first, so index 0 is this order's.
    const std::string orderID = sandbox_->state()["transactions"][0]["reference"];
    EXPECT_EQ(quiet.out, createSummary("Other", "1", "512", "5", "20", "ubuntu", "Rp 30.000") + "  Order ID: " +
                             orderID + "\n  Price: Rp 30.000/month\n");
}

// Every case is refused before anything is sent, with status 1 and nothing on stdout. A positional
// name, an empty --name= and a trailing --name with no value all count as no name. Too-large
// values give a single unmarked line, while negatives give a marked line followed by the plain
// error.
TEST_F(Billing, CreateRefusalsBeforeAnythingIsSent) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--cpu", "2"}, kErrorMark + "--name is required\nmissing required flag: --name\n"},
        {{"MyVM"}, kErrorMark + "--name is required\nmissing required flag: --name\n"},
        {{"--name="}, kErrorMark + "--name is required\nmissing required flag: --name\n"},
        {{"--cpu", "2", "--name"}, kErrorMark + "--name is required\nmissing required flag: --name\n"},
        // A value too large is said once, by the error that names it.
        {{"-n", "X", "--cpu", "9223372036854775807"}, "too large to price: 9223372036854775807 vCPU\n"},
        {{"-n", "X", "--ram", "9007199254740992G"}, "size too large: 9007199254740992G\n"},
        {{"-n", "X", "--bandwidth", "9223372036854775807"},
         "too large to price: 9223372036854775807 Mbps of bandwidth\n"},
        // A negative count or size is no order to send.
        {{"-n", "Neg", "--cpu", "-2"},
         kErrorMark + "Invalid --cpu value '-2': must not be negative\ninvalid --cpu value: -2\n"},
        {{"-n", "Neg", "--storage", "-1G"},
         kErrorMark + "Invalid --storage value '-1G': must not be negative\ninvalid --storage value: -1G\n"},
    };
    // --yes comes first in every case, so a refusal can only come from argument checking and never
    // from a declined question.
    for (const auto& c : cases) {
        std::vector<std::string> args{"service", "create", "--yes"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = korvel(args);
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
    // The log is checked once after all cases, so no case sent anything.
    EXPECT_EQ(received(), std::vector<std::string>{});
}

// -h wins even after a valid name and --yes: the help text is printed and nothing is ordered.
TEST_F(Billing, CreateHelpWinsAndSendsNothing) {
    const RunResult r = korvel({"service", "create", "--name", "X", "-h"});
    EXPECT_TRUE(r.out.starts_with("\033[36mkorvel service create\033[0m - Create new VPS\n")) << r.out;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), std::vector<std::string>{});
}

// Without a login the summary and question still appear, and the "y" answer is read before the
// login check fails. Nothing reaches the service.
TEST_F(Billing, CreateNotLoggedInAsksFirstThenFails) {
    const RunResult r = stranger({"service", "create", "--name", "MyVM"}, "y\n");
    EXPECT_EQ(r.out, defaultSummary + "Create this VPS? [y/N]: ");
    EXPECT_EQ(r.err, notLoggedIn);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(received(), std::vector<std::string>{});
}

// For the 500 answer, the "error" field is used over "message". A 401 becomes the re-login hint. A
// price sent as a string is a parse failure even with success true. Non-JSON fails in the parser.
TEST_F(Billing, CreateFailuresOfTheOrder) {
    const struct {
        json fault;
        std::string err;
    } cases[] = {
        {answerFault("POST", "/vps/order", 500, R"({"error":"node pool exhausted","message":"try later"})"),
         "failed to create VPS: node pool exhausted\n"},
        {answerFault("POST", "/vps/order", 401, "{}"),
         "failed to create VPS: Authentication expired. Run 'korvel auth' to re-login\n"},
        {answerFault("POST", "/vps/order", 200, R"({"success":true,"data":{"price":"30000"}})"),
         "failed to parse response: json: cannot unmarshal string into field \"data.price\" of type int\n"},
        {answerFault("POST", "/vps/order", 200, "not json"), "failed to parse response: invalid JSON: "},
    };
    for (const auto& c : cases) {
        fault(c.fault);
        const RunResult r = korvel({"service", "create", "--name", "MyVM", "--yes"});
        EXPECT_EQ(r.out, defaultSummary + kInfoMark + "Creating VPS...\n");
        // Prefix only, because the invalid-JSON case is followed by the parser's own detail.
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(r.status, 1);
    }
    // None of the four failures changed the balance.
    EXPECT_EQ(balance(), 1000000);
}

// The sandbox refuses a second VPS with the same name, and the binary reports it as a create
// failure with status 1.
TEST_F(Billing, CreateRefusedByTheServiceIsAFailure) {
    korvel({"service", "create", "--name", "MyVM", "--yes"});
    const RunResult again = korvel({"service", "create", "--name", "MyVM", "--yes", "-q"});
    EXPECT_EQ(again.err, "failed to create VPS: a VPS named MyVM already exists\n");
    EXPECT_EQ(again.status, 1);

    // A 200 answer with success false is still a failure. Its message is printed twice, first
    // after the error mark and then in the plain error line. The "%" and "{}" pass through
    // verbatim.
    fault(answerFault("POST", "/vps/order", 200, R"({"success":false,"message":"region closed: 100% full {}"})"));
    const RunResult refused = korvel({"service", "create", "--name", "Next", "--yes", "-q"});
    EXPECT_EQ(refused.err, kErrorMark + "Failed: region closed: 100% full {}\n"
                                       "failed to create VPS: region closed: 100% full {}\n");
    EXPECT_EQ(refused.status, 1);
}

TEST_F(Billing, CreateIsSentOnceWhenTheConnectionDropsAfterTheRequest) {
    // The sandbox drops the connection after receiving the order. The binary must report the
    // failure without sending the order again.
    fault(json{{"method", "POST"}, {"path", "/vps/order"}, {"drop", true}});
    const RunResult r = korvel({"service", "create", "--name", "MyVM", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("failed to create VPS: ")) << r.err;
    // Exactly one POST was recorded, so the order was not retried.
    EXPECT_EQ(received(), std::vector<std::string>{"POST /vps/order"});
}

TEST_F(Billing, CreateSendsAVeryLongNameWhole) {
    // A 10000-character name is shown and sent whole, with no truncation.
    const std::string name(10000, 'n');
    const RunResult r = korvel({"service", "create", "--name", name, "--yes", "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  Name:      " + name + "\n"), std::string::npos);
    // The three planted records fill indexes 0 to 2, so the new VPS is at index 3.
    EXPECT_EQ(sandbox_->state()["vps"][3]["name"], name);
}

// ---------------------------------------------------------------- upgrade

std::string upgradeSummary(const std::string& shown, const std::vector<std::string>& lines,
                           const std::string& current, const std::string& next, const std::string& difference) {
    // The header shows the display name when there is one. Every line in `lines` sits between two
    // 50-wide rules.
    std::string text = "\n\033[1mUpgrade VPS: " + shown + "\033[0m\n" + rule(50);
    for (const auto& line : lines) text += line;
    // The difference is always written with a "+" before it, so a negative one reads "+Rp
    // -10.000", as the lowered case expects.
    return text + rule(50) + "  Current price: " + current + "/month\n  New price:     " + next +
           "/month\n  \033[32mDifference:    +" + difference + "/month\033[0m\n\n";
}

// The label is padded to 12 and the current value to 8. For example, "40 Mbps" gets one space
// before the colour reset and the arrow.
std::string compare(const std::string& label, const std::string& current, const std::string& next) {
    return "  " + padRight(label, 12) + " \033[33m" + padRight(current, 8) + "\033[0m → \033[32m" + next +
           "\033[0m\n";
}

// The current price is the formula's Rp 90.000 for 2 vCPU, 2 GB, 20 GB and 40 Mbps, not the stored
// 70000. Going from 2 to 4 vCPU adds Rp 40.000, which is 20.000 per vCPU.
const std::string webUpgradeToFourCPU = upgradeSummary(
    "Web Production",
    {compare("CPU:", "2 vCPU", "4 vCPU"), compare("RAM:", "2 GB", "2 GB"), compare("Storage:", "20 GB", "20 GB"),
     compare("Bandwidth:", "40 Mbps", "40 Mbps")},
    "Rp 90.000", "Rp 130.000", "Rp 40.000");

// Two requests go out: the list lookup that resolves "web-prod" to its id, then the upgrade. The
// 40000 difference is paid from credits, leaving 960000.
TEST_F(Billing, UpgradeShowsTheWorkedFiguresAndPaysFromCredits) {
    const RunResult r = korvel({"service", "upgrade", "web-prod", "--cpu", "4", "--yes"});
    EXPECT_EQ(r.out, webUpgradeToFourCPU + kInfoMark + "Creating upgrade invoice...\n" + kOkMark +
                         "VPS upgraded successfully!\n  Amount paid: Rp 40.000 (from credits)\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const json requests = sandbox_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["target"], "/vps/upgrade");
    // All four sizes are sent as the VPS's new totals, not only the changed one. RAM goes out in
    // GB (2), not MB.
    EXPECT_EQ(requests[1]["body"],
              R"({"bandwidth":40,"pay_method":"credits","ram":2,"storage":20,"vcpu":4,"vps_id":"3f2a9c1e-web"})");
    EXPECT_EQ(vps(webID)["vcpu"], 4);
    EXPECT_EQ(balance(), 1000000 - 40000);
    EXPECT_EQ(sandbox_->state()["transactions"][0]["amount"], 40000);
}

// The summary's difference is Rp 0, because 512 MB and 1 GB price the same, but the amount paid is
// Rp 10.000. The amount paid comes from the service's answer, not from the summary.
TEST_F(Billing, UpgradeOfASmallVPSCountsRAMInWholeGB) {
    const RunResult r = korvel({"service", "upgrade", "small", "--ram", "1G", "-y", "-q"});
    EXPECT_EQ(r.out, upgradeSummary("small",
                                    {compare("CPU:", "1 vCPU", "1 vCPU"), compare("RAM:", "512 MB", "1 GB"),
                                     compare("Storage:", "5 GB", "5 GB"), compare("Bandwidth:", "20 Mbps", "20 Mbps")},
                                    "Rp 30.000", "Rp 30.000", "Rp 0") +
                         "  Amount paid: Rp 10.000 (from credits)\n\n");
    EXPECT_EQ(r.status, 0) << r.err;

    // A lowered value beside a raised one goes to the service, which refuses it.
    const RunResult lowered = korvel({"service", "upgrade", "web-prod", "--cpu", "1", "--ram", "4G", "-y", "-q"});
    EXPECT_NE(lowered.out.find("\033[32mDifference:    +Rp -10.000/month\033[0m"), std::string::npos) << lowered.out;
    EXPECT_EQ(lowered.err, "failed to create upgrade invoice: downgrade is not allowed\n");
    EXPECT_EQ(lowered.status, 1);
}

// Every size goes out in whole GB, as the VPS's new size: RAM under 1 GB
// that is not being raised goes out as 1 GB (billed the same), never as 0.
TEST_F(Billing, UpgradeOfASmallVPSNeverSendsNoRAM) {
    // Only the CPU rises, from 1 to 2, so 30.000 + 20.000 = 50.000. The unraised 512 MB is shown
    // and sent as 1 GB.
    const RunResult r = korvel({"service", "upgrade", "small", "--cpu", "2", "-y", "-q"});
    EXPECT_EQ(r.out, upgradeSummary("small",
                                    {compare("CPU:", "1 vCPU", "2 vCPU"), compare("RAM:", "512 MB", "1 GB"),
                                     compare("Storage:", "5 GB", "5 GB"), compare("Bandwidth:", "20 Mbps", "20 Mbps")},
                                    "Rp 30.000", "Rp 50.000", "Rp 20.000") +
                         "  Amount paid: Rp 20.000 (from credits)\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sandbox_->requests()[1]["body"],
              R"({"bandwidth":20,"pay_method":"credits","ram":1,"storage":5,"vcpu":2,"vps_id":"77aa-small"})");

    // Not raised, it is no rise: the current specs show it as it is.
    setBalance(1000000);
    const RunResult none = korvel({"service", "upgrade", "small", "-y"});
    // With no option given, nothing rises, so the current specs and usage are printed with status
    // 1. RAM under 1 GB is shown here in MB, as stored.
    EXPECT_EQ(none.out, "\nCurrent specs:\n  CPU:       1 vCPU\n  RAM:       512 MB\n  Storage:   5 GB\n"
                        "  Bandwidth: 20 Mbps\n\nUsage: korvel service upgrade <name> --cpu 4 --ram 4G --storage 50G\n");
    EXPECT_EQ(none.status, 1);

    // A record without storage has no size to keep: nothing is sent.
    json state = sandbox_->state();
    // Index 1 is the "small" record. Storage 0 leaves no size to send, so the binary refuses after
    // its lookup.
    state["vps"][1]["storage"] = 0;
    sandbox_->setState(state);
    sandbox_->clearRequests();
    const RunResult bare = korvel({"service", "upgrade", "small", "--cpu", "2", "-y"});
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, kErrorMark + "VPS 'small' has no storage size to keep: give the size it should have with "
                                    "--storage\nno storage size to send\n");
    EXPECT_EQ(bare.status, 1);
    // Only the lookup went out; the refusal comes before any upgrade request.
    EXPECT_EQ(received(), lookupOnly);
}

// A value that would take a resource away, or that cannot be read as a
// size, is refused naming its option before anything is looked up.
TEST_F(Billing, UpgradeRefusesValuesThatWouldShrinkTheVPS) {
    // Each bad value is refused before the lookup. The table holds the text after the error mark,
    // which the loop adds.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--ram", "abc"}, "Invalid --ram value 'abc': use a whole number of GB above 0, e.g., 4G\n"
                           "invalid --ram value: abc\n"},
        {{"--cpu", "4", "--storage", "abc"}, "Invalid --storage value 'abc': use a whole number of GB above 0, "
                                             "e.g., 50G\ninvalid --storage value: abc\n"},
        {{"-r", "0"}, "Invalid --ram value '0': use a whole number of GB above 0, e.g., 4G\ninvalid --ram value: 0\n"},
        {{"--cpu", "-4"}, "Invalid --cpu value '-4': use a whole number above 0\ninvalid --cpu value: -4\n"},
        {{"--cpu", "4", "-b", "0"},
         "Invalid --bandwidth value '0': use a whole number of Mbps above 0\ninvalid --bandwidth value: 0\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"service", "upgrade", "web-prod", "-y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = korvel(args);
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, kErrorMark + c.err);
        EXPECT_EQ(r.status, 1);
    }
    // Not even a lookup was sent across all five cases, and the stored RAM is still 2048 MB.
    EXPECT_EQ(received(), std::vector<std::string>{});
    EXPECT_EQ(vps(webID)["ram"], 2048);
}

// No options, an equal CPU and an equal RAM are all refused after one lookup each. That gives the
// three GETs checked below.
TEST_F(Billing, UpgradeWithNothingRisingIsRefused) {
    const std::string specs = "\nCurrent specs:\n  CPU:       2 vCPU\n  RAM:       2 GB\n  Storage:   20 GB\n"
                              "  Bandwidth: 40 Mbps\n\nUsage: korvel service upgrade <name> --cpu 4 --ram 4G --storage 50G\n";
    for (const auto& options : std::vector<std::vector<std::string>>{{}, {"--cpu", "2"}, {"--ram", "2G"}}) {
        std::vector<std::string> args{"service", "upgrade", "web-prod", "-y"};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = korvel(args);
        EXPECT_EQ(r.out, specs);
        EXPECT_EQ(r.err, kErrorMark + "No upgrade specified. New values must be higher than current.\n"
                                     "no upgrade specified\n");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(received(), std::vector<std::string>(3, "GET /vps/list"));
}

// "--help" right after "upgrade" is taken as the VPS name and looked up, so it is reported as not
// found. -h after a real name does show help, but only after that name's lookup. That gives three
// lookups in total.
TEST_F(Billing, UpgradeLookupAndHelp) {
    const RunResult missing = korvel({"service", "upgrade", "nope", "--cpu", "4"});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, kErrorMark + "VPS 'nope' not found\nVPS not found: nope\n");
    EXPECT_EQ(missing.status, 1);

    const RunResult helpName = korvel({"service", "upgrade", "--help"});
    EXPECT_EQ(helpName.err, kErrorMark + "VPS '--help' not found\nVPS not found: --help\n");

    const RunResult help = korvel({"service", "upgrade", "web-prod", "--cpu", "4", "-h"});
    EXPECT_TRUE(help.out.starts_with("\033[36mkorvel service upgrade\033[0m - Upgrade VPS specs\n")) << help.out;
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(received(), std::vector<std::string>(3, "GET /vps/list"));

    // With no name at all, the usage and the "missing service name" error are printed. Without a
    // login, the login failure is reported.
    const RunResult usage = korvel({"service", "upgrade"});
    EXPECT_EQ(usage.err, kErrorMark + "Usage: korvel service upgrade <name> [options]\nmissing service name\n");
    EXPECT_EQ(stranger({"service", "upgrade", "web-prod", "--cpu", "4"}).err, notLoggedIn);
}

// The display name finds the VPS as well as its name. "no" declines, so only the lookup is sent
// and the vCPU count stays at 2.
TEST_F(Billing, UpgradeDeclinedSendsNothing) {
    const RunResult r = korvel({"service", "upgrade", "Web Production", "--cpu", "4"}, "no\n");
    EXPECT_EQ(r.out, webUpgradeToFourCPU + "Proceed with upgrade? [y/N]: " + kInfoMark + "Cancelled\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received(), lookupOnly);
    EXPECT_EQ(vps(webID)["vcpu"], 2);
}

// The first two cases fail at the lookup, and the rest at the upgrade. When "error" is empty,
// "message" is used. For a success-false answer, "error" is preferred, then "message", then the
// fixed "Failed to upgrade VPS".
TEST_F(Billing, UpgradeFailures) {
    const std::string upgrade = "/vps/upgrade";
    const struct {
        json fault;
        std::string err;
    } cases[] = {
        {answerFault("GET", "/vps/list", 503, R"({"message":"maintenance"})"),
         "failed to fetch services: maintenance\n"},
        {answerFault("GET", "/vps/list", 200, "<html>"), "failed to parse response: invalid JSON: "},
        {answerFault("POST", upgrade, 401, "{}"),
         "failed to create upgrade invoice: Authentication expired. Run 'korvel auth' to re-login\n"},
        {answerFault("POST", upgrade, 400, R"({"error":"","message":"too soon"})"),
         "failed to create upgrade invoice: too soon\n"},
        {answerFault("POST", upgrade, 200, R"({"success":false,"error":"E 100%","message":"M"})"), "E 100%\n"},
        {answerFault("POST", upgrade, 200, R"({"success":false,"message":"only the message"})"), "only the message\n"},
        {answerFault("POST", upgrade, 200, R"({"success":false})"), "Failed to upgrade VPS\n"},
        {answerFault("POST", upgrade, 200, R"({"success":true,"data":{"price":"40000"}})"),
         "failed to parse response: json: cannot unmarshal string into field \"data.price\" of type int\n"},
    };
    // Prefix only, because the invalid-JSON case carries the parser's detail after the shown text.
    for (const auto& c : cases) {
        fault(c.fault);
        const RunResult r = korvel({"service", "upgrade", "web-prod", "--cpu", "4", "-y", "-q"});
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(r.status, 1);
    }
    // No case changed the VPS or the balance.
    EXPECT_EQ(vps(webID)["vcpu"], 2);
    EXPECT_EQ(balance(), 1000000);
}

// 5000 of credit is below the 40000 difference. The service refuses, and its message is printed
// unmarked with status 1.
TEST_F(Billing, UpgradeWithoutEnoughCreditsIsRefusedByTheService) {
    setBalance(5000);
    const RunResult r = korvel({"service", "upgrade", "web-prod", "--cpu", "4", "-y"});
    EXPECT_EQ(r.out, webUpgradeToFourCPU + kInfoMark + "Creating upgrade invoice...\n");
    EXPECT_EQ(r.err, "Insufficient balance\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(vps(webID)["vcpu"], 2);
}

// A price of 0 in the answer falls back to the binary's own difference of Rp 40.000.
TEST_F(Billing, UpgradeAnswersWithoutPriceOrWithAnInvoice) {
    fault(answerFault("POST", "/vps/upgrade", 200, R"({"success":true,"data":{"price":0}})"));
    const RunResult zero = korvel({"service", "upgrade", "web-prod", "--cpu", "4", "-y", "-q"});
    EXPECT_EQ(zero.out, webUpgradeToFourCPU + "  Amount paid: Rp 40.000 (from credits)\n\n");

    // Paid from credits, with the paid invoice's address beside it: that is
    // no bill, and the amount shown is what the service charged.
    fault(answerFault("POST", "/vps/upgrade", 200,
                      R"({"success":true,"data":{"price":45000,"invoice_url":"https://pay.test/i/1"}})"));
    // A positive price is shown as charged (45.000 rather than the computed 40.000), and the
    // invoice URL is not printed.
    const RunResult invoice = korvel({"service", "upgrade", "web-prod", "--cpu", "4", "-y"});
    EXPECT_EQ(invoice.out, webUpgradeToFourCPU + kInfoMark + "Creating upgrade invoice...\n" + kOkMark +
                               "VPS upgraded successfully!\n  Amount paid: Rp 45.000 (from credits)\n\n");
    EXPECT_EQ(invoice.status, 0);

    // A price below 0 is no charge: korvel's own difference is shown.
    fault(answerFault("POST", "/vps/upgrade", 200, R"({"success":true,"data":{"price":-1}})"));
    // −1 is treated like 0, so the computed difference is shown.
    EXPECT_EQ(korvel({"service", "upgrade", "web-prod", "--cpu", "4", "-y", "-q"}).out,
              webUpgradeToFourCPU + "  Amount paid: Rp 40.000 (from credits)\n\n");
}

// A vCPU count that cannot be priced is refused after the lookup, so only the lookup was recorded.
TEST_F(Billing, UpgradeTooLargeToPriceSendsNothing) {
    const RunResult r = korvel({"service", "upgrade", "web-prod", "--cpu", "9223372036854775807", "-y"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "too large to price: 9223372036854775807 vCPU\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(received(), lookupOnly);

    // A size too large to read is refused before anything is looked up.
    const RunResult size = korvel({"service", "upgrade", "web-prod", "--ram", "9223372036854775807G", "-y"});
    EXPECT_EQ(size.err, "size too large: 9223372036854775807G\n");
    EXPECT_EQ(size.status, 1);
    EXPECT_EQ(received(), lookupOnly);

    // The largest RAM that reads gives a price that fits; the service judges it.
    const RunResult largest = korvel({"service", "upgrade", "web-prod", "--ram", "9007199254740992", "-y", "-q"});
    EXPECT_NE(largest.out.find("\033[32m8796093022208 GB\033[0m"), std::string::npos) << largest.out;
    EXPECT_EQ(largest.err, "failed to create upgrade invoice: the largest plan is 32 vCPU, 64 GB of RAM, 1000 GB "
                           "of storage and 1000 Mbps\n");
}

TEST_F(Billing, UpgradeIsSentOnceWhenTheConnectionDropsAfterTheRequest) {
    // The upgrade goes over the connection the list used: a reused
    // connection that drops must not carry the purchase a second time.
    fault(json{{"method", "POST"}, {"path", "/vps/upgrade"}, {"drop", true}});
    // The list lookup comes first and succeeds; only the upgrade's connection is dropped.
    const RunResult r = korvel({"service", "upgrade", "web-prod", "--cpu", "4", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("failed to create upgrade invoice: ")) << r.err;
    // One lookup and one upgrade: the dropped upgrade was not repeated.
    EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "POST /vps/upgrade"}));
}

// ---------------------------------------------------------------- extend

std::string extendSummary(const std::string& shown, const std::string& expiry, const std::string& period,
                          const std::string& monthly, const std::string& total) {
    // Current expiry, period and monthly price sit between two 50-wide rules, followed by the bold
    // total.
    return "\n\033[1mExtend Subscription: " + shown + "\033[0m\n" + rule(50) + "  Current expiry: " + expiry +
           "\n  Extension:      " + period + "\n  Monthly price:  " + monthly + "\n" + rule(50) +
           "  \033[1mTotal: " + total + "\033[0m\n\n";
}

// The stored monthly price of 70000 is used, not the formula's 90000: 12 × 70.000 = 840.000,
// leaving 160000 of credit. The new expiry shown is a year after the current one.
TEST_F(Billing, ExtendTwelveMonthsShowsTheTotalAndPaysFromCredits) {
    const RunResult r = korvel({"service", "extend", "web-prod", "--months", "12", "--yes"});
    EXPECT_EQ(r.out, extendSummary("Web Production", "2027-03-01", "12 months", "Rp 70.000", "Rp 840.000") + kInfoMark +
                         "Creating extension invoice...\n" + kOkMark + "Subscription extended successfully!\n" +
                         "  Amount paid: Rp 840.000 (from credits)\n  New expiry: 2028-03-01\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The body carries the period as a number with the id. Request 0 is the lookup.
    EXPECT_EQ(sandbox_->requests()[1]["body"], R"({"billing_period":12,"pay_method":"credits","vps_id":"3f2a9c1e-web"})");
    EXPECT_EQ(balance(), 1000000 - 840000);
}

// Stored price 0 falls back to the formula, which gives Rp 90.000 for this record's sizes. The
// empty expiry shows as blank. The expected new expiry is read back from the updated record, cut
// to 10 characters.
TEST_F(Billing, ExtendWithoutAStoredPriceUsesTheFormula) {
    const RunResult r = korvel({"service", "extend", "unpriced", "-y", "-q"});
    EXPECT_EQ(r.out, extendSummary("unpriced", "", "1 month", "Rp 90.000", "Rp 90.000") +
                         "  Amount paid: Rp 90.000 (from credits)\n  New expiry: " +
                         vps(unpricedID)["expired_at"].get<std::string>().substr(0, 10) + "\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// 1, 3, 6 and 12 are the only periods. Each refused period still costs one lookup, and the missing
// name a fifth.
TEST_F(Billing, ExtendPeriodsAndLookupOrder) {
    for (const std::string months : {"2", "0", "-1", "24"}) {
        const RunResult r = korvel({"service", "extend", "small", "--months", months, "-y"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kErrorMark + "Invalid billing period. Use 1, 3, 6, or 12 months.\ninvalid billing period: " +
                             months + "\n");
        EXPECT_EQ(r.status, 1);
    }
    const RunResult missing = korvel({"service", "extend", "nope", "--months", "2"});
    EXPECT_EQ(missing.err, kErrorMark + "VPS 'nope' not found\nVPS not found: nope\n");
    EXPECT_EQ(received(), std::vector<std::string>(5, "GET /vps/list"));

    // A months value of "abc" followed by a bare -m is not refused: the summary shows 1 month and
    // asks. This run is declined, adding a sixth lookup.
    const RunResult unreadable = korvel({"service", "extend", "small", "--months", "abc", "-m"}, "n\n");
    EXPECT_EQ(unreadable.out, extendSummary("small", "2027-01", "1 month", "Rp 30.000", "Rp 30.000") +
                                  "Proceed with extension? [y/N]: " + kInfoMark + "Cancelled\n");
    EXPECT_EQ(received(), std::vector<std::string>(6, "GET /vps/list"));

    // With no name, the usage and the "missing service name" error are printed.
    const RunResult usage = korvel({"service", "extend"});
    EXPECT_EQ(usage.err, kErrorMark + "Usage: korvel service extend <name> [--months N]\nmissing service name\n");
}

TEST_F(Billing, ExtendRefusalsAndJSON) {
    // 1000 of credit against 30000 for one month is refused by the service, and its message is
    // printed unmarked.
    setBalance(1000);
    const RunResult poor = korvel({"service", "extend", "small", "-y", "-q"});
    EXPECT_EQ(poor.err, "Insufficient balance\n");
    EXPECT_EQ(poor.status, 1);

    // With success false, "error" is used in the failure line.
    fault(answerFault("POST", "/bills/extend-subscription", 400, R"({"success":false,"error":"billing closed"})"));
    EXPECT_EQ(korvel({"service", "extend", "small", "-y", "-q"}).err,
              "failed to create extension invoice: billing closed\n");

    // With neither field set, the fixed "Failed to extend subscription" is printed.
    fault(answerFault("POST", "/bills/extend-subscription", 200, R"({"success":false})"));
    EXPECT_EQ(korvel({"service", "extend", "small", "-y", "-q"}).err, "Failed to extend subscription\n");

    fault(answerFault("POST", "/bills/extend-subscription", 200, R"({"success":true,"data":{}})"));
    // --json prints the service's answer as received, after the summary and info line.
    const RunResult json = korvel({"service", "extend", "small", "-y", "--json"});
    EXPECT_EQ(json.out, extendSummary("small", "2027-01", "1 month", "Rp 30.000", "Rp 30.000") + kInfoMark +
                            "Creating extension invoice...\n" + R"({"success":true,"data":{}})" + "\n");
    fault(answerFault("POST", "/bills/extend-subscription", 200, R"({"success":true,"data":{}})"));
    // An empty data object under -q shows the computed monthly total as paid, and no new-expiry
    // line.
    EXPECT_EQ(korvel({"service", "extend", "small", "-y", "-q"}).out,
              extendSummary("small", "2027-01", "1 month", "Rp 30.000", "Rp 30.000") +
                  "  Amount paid: Rp 30.000 (from credits)\n\n");
}

// The amount paid is what the service charged when it says so; an
// "invoice_url" beside a success is the paid invoice, not a bill.
TEST_F(Billing, ExtendShowsTheAmountTheServiceCharged) {
    // A positive price is shown as charged (27.500). Zero or a negative price falls back to the
    // computed Rp 30.000. The invoice URL is never printed.
    const struct {
        std::string answer;
        std::string paid;
    } cases[] = {
        {R"({"success":true,"data":{"price":27500,"invoice_url":"https://pay.test/i/2","new_expiry":"2027-02-01"}})",
         "Rp 27.500"},
        {R"({"success":true,"data":{"price":0,"invoice_url":"https://pay.test/i/3","new_expiry":"2027-02-01"}})",
         "Rp 30.000"},
        {R"({"success":true,"data":{"price":-30000,"new_expiry":"2027-02-01"}})", "Rp 30.000"},
    };
    for (const auto& c : cases) {
        fault(answerFault("POST", "/bills/extend-subscription", 200, c.answer));
        const RunResult r = korvel({"service", "extend", "small", "-y"});
        EXPECT_EQ(r.out, extendSummary("small", "2027-01", "1 month", "Rp 30.000", "Rp 30.000") + kInfoMark +
                             "Creating extension invoice...\n" + kOkMark + "Subscription extended successfully!\n" +
                             "  Amount paid: " + c.paid + " (from credits)\n  New expiry: 2027-02-01\n\n")
            << c.answer;
        EXPECT_EQ(r.status, 0);
    }
}

// A monthly price of 0 or less, the record's or, when that is 0, the
// formula's, is nothing to pay for: refused before the question.
TEST_F(Billing, ExtendRefusesAMonthlyPriceNotAbove0) {
    // Two extra records: one with a stored negative price, and one with price 0 whose −1 vCPU
    // makes the formula negative. From 1 vCPU at 30.000, two fewer vCPUs at 20.000 each gives
    // −10.000.
    json list = servers();
    list.push_back({{"id", "n1"}, {"name", "negative"}, {"vcpu", 1}, {"ram", 512}, {"storage", 5},
                    {"bandwidth", 20}, {"price", -5000}});
    list.push_back({{"id", "n2"}, {"name", "unpriced-odd"}, {"vcpu", -1}, {"ram", 512}, {"storage", 5},
                    {"bandwidth", 20}, {"price", 0}});
    // This state has no transactions, and the request log is cleared so that only these two runs
    // are counted.
    sandbox_->setState(json{{"account", account(1000000)}, {"vps", list}});
    sandbox_->clearRequests();
    const struct {
        std::string name;
        std::string price;
        std::string error;
    } cases[] = {
        {"negative", "Rp -5.000", "invalid monthly price: -5000"},
        {"unpriced-odd", "Rp -10.000", "invalid monthly price: -10000"},
    };
    for (const auto& c : cases) {
        // Answered "y", but the refusal comes before the question, so stdout stays empty.
        const RunResult r = korvel({"service", "extend", c.name, "--months", "3"}, "y\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kErrorMark + "Cannot extend VPS '" + c.name + "': its monthly price is " + c.price + "\n" +
                             c.error + "\n");
        EXPECT_EQ(r.status, 1);
    }
    // One lookup per case and nothing else, and the balance is unchanged.
    EXPECT_EQ(received(), std::vector<std::string>(2, "GET /vps/list"));
    EXPECT_EQ(balance(), 1000000);
}

TEST_F(Billing, ExtendIsSentOnceWhenTheConnectionDropsAfterTheRequest) {
    // Only the extension POST is dropped, after it has been received.
    fault(json{{"method", "POST"}, {"path", "/bills/extend-subscription"}, {"drop", true}});
    const RunResult r = korvel({"service", "extend", "web-prod", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("failed to create extension invoice: ")) << r.err;
    // The lookup and one extension request: the dropped extension was not sent again.
    EXPECT_EQ(received(), (std::vector<std::string>{"GET /vps/list", "POST /bills/extend-subscription"}));
}

// ---------------------------------------------------------------- questions

// Every command that asks before it acts, answered no with --json: the
// question is asked and answered "Cancelled", and nothing that changes the
// account is sent, nor does the account change.
TEST_F(Billing, NoMeansNothingChangesWithJSONToo) {
    // A domain on the first server gives "domain enable" and "domain remove" something to ask
    // about.
    const json domains = json::array({{{"id", 1}, {"vps_id", webID}, {"domain", "shop.example.com"},
                                       {"status", "active"}, {"ssl_status", "active"}, {"created_at", "2026-01-01"}}});
    sandbox_->setState(json{{"account", account(1000000)}, {"vps", servers()}, {"domains", domains}});
    // Snapshot of the whole state, compared after every case to prove a "no" answer changes
    // nothing.
    const json before = sandbox_->state();
    const struct {
        std::vector<std::string> args;
        std::string question;
    } cases[] = {
        {{"service", "create", "--name", "MyVM", "--wait"}, "Create this VPS?"},
        {{"service", "upgrade", "web-prod", "--cpu", "4"}, "Proceed with upgrade?"},
        {{"service", "extend", "web-prod", "--months", "3"}, "Proceed with extension?"},
        {{"delete", "web-prod"}, "Are you sure you want to delete this VPS?"},
        {{"domain", "enable", "web-prod"}, "Proceed with payment?"},
        {{"domain", "remove", "shop.example.com"}, "Are you sure?"},
    };
    for (const auto& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        // The log is cleared per case, so the GET-only check applies to that command alone.
        sandbox_->clearRequests();
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const RunResult r = korvel(args, "n\n");
        // Even with --json, the question and the "Cancelled" line are printed as text at the end
        // of stdout.
        EXPECT_TRUE(r.out.ends_with(c.question + " [y/N]: " + kInfoMark + "Cancelled\n")) << label << "\n" << r.out;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(r.status, 0) << label;
        // Lookups are allowed. Any non-GET request would be a change sent despite the "no".
        for (const auto& request : sandbox_->requests()) {
            EXPECT_EQ(request["method"], "GET") << label << " sent " << request["target"];
        }
        EXPECT_EQ(sandbox_->state(), before) << label;
    }
}

// ---------------------------------------------------------------- credit

json plantedTransactions() {
    // Newest first. The descriptions include one that gets cut in the table and characters that
    // JSON output escapes. The three created_at values have different lengths.
    return json::array({
        {{"id", 3}, {"type", "spend"}, {"amount", 20000}, {"balance_after", 130000},
         {"description", "VPS web-prod (1 month) renewal"}, {"reference", "ORD-1"},
         {"created_at", "2026-12-01T09:00:00Z"}},
        {{"id", 2}, {"type", "topup"}, {"amount", 100000}, {"balance_after", 150000},
         {"description", "Top up via QRIS, 25 bytes"}, {"reference", "INV-1"}, {"created_at", "2026-11-02 13:45"}},
        {{"id", 1}, {"type", "bonus"}, {"amount", 50000}, {"balance_after", 50000},
         {"description", "Welcome <bonus> & 100%"}, {"reference", "B-1"}, {"created_at", "2026-06"}},
    });
}

// The type is coloured and padded to 10, and the amount and balance are right-aligned in 15 each.
// For example, "+Rp 100.000" (11 bytes) gets four leading spaces. The description follows two
// spaces.
std::string historyRow(const std::string& date, const std::string& colour, const std::string& type,
                       const std::string& amount, const std::string& after, const std::string& description) {
    return padRight(date, 12) + " " + colour + padRight(type, 10) + "\033[0m " + padLeft(amount, 15) + " " +
           padLeft(after, 15) + "  " + description + "\n";
}

// Topup, spend and commission totals are summed from the planted transactions by type. Each figure
// is printed with dot thousands separators: 130000 becomes "Rp 130.000".
TEST_F(Billing, BalanceTextAndJSON) {
    setBalance(130000, json::array({{{"type", "topup"}, {"amount", 150000}},
                                    {{"type", "spend"}, {"amount", 20000}},
                                    {{"type", "commission"}, {"amount", 7500}}}));
    const std::string text = "\n\033[1mCredit Balance\033[0m\n" + rule(40) +
                             "  Balance:     \033[32m\033[1mRp 130.000\033[0m\n  Total Topup: Rp 150.000\n"
                             "  Total Spent: Rp 20.000\n  Commission:  \033[36mRp 7.500\033[0m\n\n";
    // "credits" is accepted as an alias, and -q and -v do not change this output.
    for (const auto& args : std::vector<std::vector<std::string>>{{"credit"}, {"credits", "-q", "-v"}}) {
        const RunResult r = korvel(args);
        EXPECT_EQ(r.out, text);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // --json prints the four numbers as an indented object, in this key order.
    EXPECT_EQ(korvel({"credit", "--json"}).out,
              "{\n  \"balance\": 130000,\n  \"total_topup\": 150000,\n  \"total_spent\": 20000,\n"
              "  \"total_commission\": 7500\n}\n");

    // With no transactions, the totals are 0 and the Commission line is left out.
    setBalance(0);
    EXPECT_EQ(korvel({"credit"}).out, "\n\033[1mCredit Balance\033[0m\n" + rule(40) +
                                          "  Balance:     \033[32m\033[1mRp 0\033[0m\n  Total Topup: Rp 0\n"
                                          "  Total Spent: Rp 0\n\n");
}

TEST_F(Billing, HistoryTableAndJSON) {
    setBalance(130000, plantedTransactions());
    const RunResult r = korvel({"credit", "history"});
    // A 30-character description is shown as its first 22 characters and "...", while the
    // 25-character one stays whole. Spend is red with "-", topup green with "+", and bonus has no
    // colour and no sign. The date is the created_at cut to 10 characters, and shorter values are
    // shown whole.
    EXPECT_EQ(r.out, "\n\033[1mRecent Transactions\033[0m (showing 3 of 3)\n" + rule(70) +
                         "DATE         TYPE                AMOUNT         BALANCE  DESCRIPTION\n" + rule(70) +
                         historyRow("2026-12-01", "\033[31m", "spend", "-Rp 20.000", "Rp 130.000",
                                    "VPS web-prod (1 month)...") +
                         historyRow("2026-11-02", "\033[32m", "topup", "+Rp 100.000", "Rp 150.000",
                                    "Top up via QRIS, 25 bytes") +
                         historyRow("2026-06", "\033[0m", "bonus", "Rp 50.000", "Rp 50.000", "Welcome <bonus> & 100%") +
                         "\n");
    EXPECT_EQ(r.status, 0);
    // The history fetches page 1 with a limit of 25, and nothing else.
    EXPECT_EQ(received(), std::vector<std::string>{"GET /credits/transactions?page=1&limit=25"});

    const RunResult json = korvel({"credit", "history", "--json"});
    EXPECT_TRUE(json.out.starts_with(
        "{\n  \"transactions\": [\n    {\n      \"id\": 3,\n      \"type\": \"spend\",\n      \"amount\": 20000,\n"
        "      \"balance_after\": 130000,\n      \"description\": \"VPS web-prod (1 month) renewal\",\n"
        "      \"reference\": \"ORD-1\",\n      \"created_at\": \"2026-12-01T09:00:00Z\"\n    },\n"))
        << json.out;
    EXPECT_NE(json.out.find("Welcome \\u003cbonus\\u003e \\u0026 100%"), std::string::npos);
    EXPECT_TRUE(json.out.ends_with("  ],\n  \"total\": 3,\n  \"page\": 1,\n  \"limit\": 25\n}\n")) << json.out;
}

TEST_F(Billing, HistoryShowsTheAnswersTotalAndEmptyForms) {
    // The header's total comes from the answer's "total" (40), not from the one row returned. A
    // refund is yellow with "+", and a missing description leaves the column empty.
    fault(answerFault("GET", "/credits/transactions", 200,
                      R"({"success":true,"data":{"transactions":[{"type":"refund","amount":5,"balance_after":5,)"
                      R"("created_at":"2026-01-01"}],"total":40,"page":1,"limit":25}})"));
    const RunResult refund = korvel({"credit", "history"});
    EXPECT_NE(refund.out.find("(showing 1 of 40)"), std::string::npos);
    EXPECT_NE(refund.out.find(historyRow("2026-01-01", "\033[33m", "refund", "+Rp 5", "Rp 5", "")), std::string::npos);

    // Cleared before setBalance, because setBalance does not touch faults.
    sandbox_->clearFaults();
    setBalance(0);
    // No transactions prints an info line as text, nothing with -q, and an empty list with page
    // and limit in JSON.
    EXPECT_EQ(korvel({"credit", "history"}).out, kInfoMark + "No transactions found\n");
    EXPECT_EQ(korvel({"credit", "history", "-q"}).out, "");
    EXPECT_EQ(korvel({"credit", "history", "--json"}).out,
              "{\n  \"transactions\": [],\n  \"total\": 0,\n  \"page\": 1,\n  \"limit\": 25\n}\n");
}

// A non-JSON body on a 500 answer becomes "API error: 500". A field of the wrong JSON type is a
// parse failure naming the field and the expected type.
TEST_F(Billing, CreditFailures) {
    const struct {
        std::vector<std::string> args;
        json fault;
        std::string err;
    } cases[] = {
        {{"credit"}, answerFault("GET", "/credits/balance", 500, "oops"), "failed to fetch balance: API error: 500\n"},
        {{"credit"}, answerFault("GET", "/credits/balance", 200, R"({"data":{"balance":"1"}})"),
         "failed to parse response: json: cannot unmarshal string into field \"data.balance\" of type int\n"},
        {{"credit", "history"}, answerFault("GET", "/credits/transactions", 401, ""),
         "failed to fetch transactions: Authentication expired. Run 'korvel auth' to re-login\n"},
        {{"credit", "history"},
         answerFault("GET", "/credits/transactions", 200, R"({"success":true,"data":{"transactions":{"id":1}}})"),
         "failed to parse response: json: cannot unmarshal object into field \"data.transactions\" of type list\n"},
        {{"credit", "add", "50"}, answerFault("POST", "/credits/topup", 502, R"({"message":"gateway down"})"),
         "failed to create topup: gateway down\n"},
    };
    for (const auto& c : cases) {
        fault(c.fault);
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

// Amounts are given in thousands of rupiah: "add 50" asks for 50000. The bare "credit 100" is a
// shorthand topup. Only an invoice is created, so the balance stays at 1,000,000.
TEST_F(Billing, TopupCreatesAnInvoiceForThousandsOfRupiah) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"credit", "add", "50"}, {"credit", "100"}}) {
        const RunResult r = korvel(args);
        // The three-argument form is the "add 50" run; the two-argument one is "credit 100".
        const std::string amount = args.size() == 3 ? "Rp 50.000" : "Rp 100.000";
        const std::string head = kInfoMark + "Creating topup for " + amount + "...\n\n" + kOkMark +
                                 "Topup invoice created!\n\n  \033[1mAmount:\033[0m " + amount +
                                 "\n  \033[1mPayment URL:\033[0m\n  \033[36mhttps://checkout.korvel.test/invoices/INV-";
        EXPECT_TRUE(r.out.starts_with(head)) << r.out;
        EXPECT_TRUE(r.out.ends_with("\033[0m\n\n" + kInfoMark + "Open the URL above to complete payment\n")) << r.out;
        EXPECT_EQ(r.status, 0);
    }
    const json requests = sandbox_->requests();
    EXPECT_EQ(requests[0]["body"], R"({"amount":50000})");
    EXPECT_EQ(requests[1]["body"], R"({"amount":100000})");
    EXPECT_EQ(balance(), 1000000);

    // An answer without an amount shows Rp 0 even though 50 was asked for. -q drops the info and
    // ok lines but keeps the blank lines around the figures.
    fault(answerFault("POST", "/credits/topup", 200, R"({"success":true,"data":{"invoice_url":"u"}})"));
    EXPECT_EQ(korvel({"credit", "add", "50", "-q"}).out,
              "\n\n  \033[1mAmount:\033[0m Rp 0\n  \033[1mPayment URL:\033[0m\n  \033[36mu\033[0m\n\n");
    fault(answerFault("POST", "/credits/topup", 200,
                      R"({"success":true,"data":{"amount":50000,"invoice_id":"I","invoice_url":"u&v"}})"));
    // --json prints the answer's data with "&" escaped, in the key order shown, after the info
    // line.
    EXPECT_EQ(korvel({"credit", "add", "50", "--json"}).out,
              kInfoMark + "Creating topup for Rp 50.000...\n{\n  \"invoice_url\": \"u\\u0026v\",\n"
                         "  \"invoice_id\": \"I\",\n  \"amount\": 50000\n}\n");
}

// Each case is refused before anything is sent. Below 50 (including negatives, and a negative in
// the shorthand form) is the minimum error. A non-number, a fraction or a number too long to read
// is an invalid amount. 9223372036854776 reads as a number, but multiplied by 1000 it gives a
// result too large for the amount. "1.5" and "balance" after "credit" are unknown subcommands.
TEST_F(Billing, TopupRefusalsBeforeAnythingIsSent) {
    const std::string minimum = kErrorMark + "Minimum topup is 50K IDR (enter 50 or higher)\nminimum topup is 50K\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"credit", "add", "49"}, minimum},
        {{"credit", "add", "0"}, minimum},
        {{"credit", "add", "-5"}, minimum},
        {{"credit", "-5"}, minimum},
        {{"credit", "add", "-9223372036854775808"}, minimum},
        {{"credit", "add", "abc"}, "invalid amount: abc\n"},
        {{"credit", "add", "1.5"}, "invalid amount: 1.5\n"},
        {{"credit", "add", "9223372036854775808"}, "invalid amount: 9223372036854775808\n"},
        {{"credit", "add", "9223372036854776"}, "amount too large: 9223372036854776\n"},
        {{"credit", "1.5"}, kErrorMark + "Unknown credit subcommand: 1.5\nunknown subcommand: 1.5\n"},
        {{"credit", "balance"}, kErrorMark + "Unknown credit subcommand: balance\nunknown subcommand: balance\n"},
        {{"credit", "add"}, kErrorMark + "Usage: korvel credit add <amount>\nmissing amount\n"},
    };
    // Stdout must stay empty, and stderr is compared whole.
    for (const auto& c : cases) {
        const RunResult r = korvel(c.args);
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(received(), std::vector<std::string>{});

    // The minimum is checked before the login.
    EXPECT_EQ(stranger({"credit", "add", "49"}).err, minimum);
    EXPECT_EQ(stranger({"credit", "add", "50"}).err, notLoggedIn);
    EXPECT_EQ(stranger({"credit"}).err, notLoggedIn);
}

TEST_F(Billing, TopupIsSentOnceWhenTheConnectionDropsAfterTheRequest) {
    // The topup POST is dropped after it is received. The error must name the topup, and the
    // request must not be repeated.
    fault(json{{"method", "POST"}, {"path", "/credits/topup"}, {"drop", true}});
    const RunResult r = korvel({"credit", "add", "50"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("failed to create topup: ")) << r.err;
    EXPECT_EQ(received(), std::vector<std::string>{"POST /credits/topup"});
}

}  // namespace

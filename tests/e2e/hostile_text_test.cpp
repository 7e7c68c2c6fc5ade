// The real korvel against an account whose every text is hostile: names,
// statuses, regions, descriptions, domains, the e-mail, the role and the
// service's error messages carry terminal escapes (window title,
// clipboard, clear screen), a CR that would paint over a column, a tab, a
// C1 CSI and a bidi override. The human-readable output shows them in a
// visible form and writes none of them raw; --json keeps them as received.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace korvel::test {
namespace {

using nlohmann::json;

const std::string kHostile = "\x1b]0;owned\x07"             // window title
                             "\x1b]52;c;cm0gLXJmIH4=\x07"   // clipboard: "rm -rf ~"
                             "\x1b[2J"                      // clear screen
                             "\rRp 999.999\t"               // a false amount over the column
                             "\xc2\x9b" "31m"               // C1 CSI
                             "\xe2\x80\xae" "gpj.exe";      // right-to-left override
// How the title sequence looks once made safe; every human-readable run
// must show it somewhere.
const std::string kShownTitle = "\\x1b]0;owned\\x07";

const std::string kOddID = "v-" + kHostile + "\x7f";

json hostileAccount() {
    const json vps = json::array({
        {{"id", "v-web"}, {"name", "web"}, {"display_name", "Web" + kHostile}, {"status", "STOPPED"},
         {"vcpu", 1}, {"ram", 1024}, {"storage", 10}, {"storage_type", kHostile}, {"bandwidth", 20},
         {"price", 30000}, {"expired_at", kHostile}, {"region", kHostile}, {"node", kHostile},
         {"ipv4_public", kHostile}, {"ipv4_local", kHostile}, {"domain", kHostile},
         {"custom_domain_enabled", 1}, {"custom_domain_price", 10000}},
        {{"id", "v-box"}, {"name", "box"}, {"display_name", ""}, {"status", "RUNNING" + kHostile},
         {"vcpu", 1}, {"ram", 1024}, {"storage", 10}, {"storage_type", "SSD"}, {"bandwidth", 20},
         {"price", 30000}, {"expired_at", "2027-01-01"}, {"region", "ID"}, {"node", "n"},
         {"ipv4_public", ""}, {"ipv4_local", ""}, {"domain", ""}, {"custom_domain_enabled", 0},
         {"custom_domain_price", 10000}},
        // An identifier goes back to the service in the bodies a dry run
        // prints; DEL is the one control JSON leaves raw.
        {{"id", kOddID}, {"name", "odd"}, {"display_name", ""}, {"status", "STOPPED"}, {"vcpu", 1},
         {"ram", 1024}, {"storage", 10}, {"bandwidth", 20}, {"price", 30000}, {"expired_at", "2027-01-01"},
         {"custom_domain_enabled", 0}, {"custom_domain_price", 10000}},
    });
    return {
        {"account", {{"id", 1}, {"email", kHostile}, {"role", kHostile}, {"balance", 0}}},
        {"vps", vps},
        {"containers", json::array({{{"id", "c-1"}, {"name", kHostile}, {"container_type", kHostile},
                                     {"status", kHostile}, {"plan", "starter"}, {"expires_at", kHostile}}})},
        {"deployments", json::array({{{"id", "a-1"}, {"name", kHostile}, {"status", kHostile},
                                      {"branch", kHostile}, {"expires_at", ""}}})},
        {"transactions", json::array({{{"id", 1}, {"type", kHostile}, {"amount", 5000}, {"balance_after", 0},
                                       {"description", kHostile}, {"reference", "r"}, {"created_at", kHostile}}})},
        {"domains", json::array({{{"id", 1}, {"vps_id", "v-web"}, {"domain", "shop" + kHostile},
                                  {"status", kHostile}, {"ssl_status", kHostile}, {"created_at", kHostile}}})},
    };
}

json refusal(const std::string& path) {
    return json::array({{{"path", path},
                         {"status", 200},
                         {"body", json{{"success", false}, {"message", kHostile}, {"error", kHostile}}.dump()}}});
}

// What a terminal would act on: a C0 control but the line end, DEL, a C1
// control, a bidi override or isolate. Colour codes of korvel's own are
// taken out first.
std::string firstRawControl(const std::string& written) {
    const std::string text = withoutColour(written);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        const bool c0 = (b < 0x20 && b != '\n') || b == 0x7f;
        const bool c1 = b == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f;
        const bool bidi = b == 0xe2 && ((next(1) == 0x80 && next(2) >= 0xaa && next(2) <= 0xae) ||
                                        (next(1) == 0x81 && next(2) >= 0xa6 && next(2) <= 0xa9));
        if (c0 || c1 || bidi) return text.substr(i > 20 ? i - 20 : 0, 40);
    }
    return {};
}

class HostileText : public SandboxSuite<HostileText> {
protected:
    void SetUp() override { logIn(); }

    RunResult korvel(const std::vector<std::string>& args, const json& faults = json::array()) {
        sandbox_->clearFaults();
        sandbox_->setState(hostileAccount());
        if (!faults.empty()) sandbox_->setFaults(faults);
        // A hang guard, not a time limit under test.
        std::vector<std::string> guarded{"-s", "KILL", "120", KORVEL_BINARY};
        guarded.insert(guarded.end(), args.begin(), args.end());
        return runProgram("/usr/bin/timeout", guarded, {environment(), {}});
    }
};

struct Hostile {
    std::vector<std::string> args;
    json faults = json::array();
};

TEST_F(HostileText, HumanReadableOutputShowsControlsVisiblyAndWritesNoneRaw) {
    const std::vector<Hostile> runs{
        {{"service", "list"}},
        {{"service", "info", "web"}},
        {{"service", "info", "box"}},
        {{"start", "web", "--wait", "--timeout", "1m"}},
        {{"stop", "box"}, refusal("/vps/action")},
        {{"delete", "web", "--yes"}},
        {{"service", "upgrade", "web", "--cpu", "2", "--yes"}},
        {{"service", "extend", "web", "--months", "1", "--yes"}},
        {{"service", "create", "--name", "x", "--yes"}, refusal("/vps/order")},
        {{"credit", "history"}},
        {{"credit"}, json::array({{{"path", "/credits/balance"}, {"status", 500},
                                   {"body", json{{"message", kHostile}}.dump()}}})},
        {{"domain", "list", "web"}},
        {{"domain", "list", "web", "-v"}},
        {{"domain", "verify", "shop" + kHostile}},
        {{"domain", "add", "web", "new.example.com"}, refusal("/vps/domains/add")},
        {{"domain", "remove", "x.example.com", "--yes"}, refusal("/vps/domains/remove")},
        {{"auth", "status"}},
    };
    for (const Hostile& run : runs) {
        std::string line;
        for (const auto& arg : run.args) line += arg + " ";
        SCOPED_TRACE(line);
        const RunResult r = korvel(run.args, run.faults);
        EXPECT_EQ(firstRawControl(r.out), "");
        EXPECT_EQ(firstRawControl(r.err), "");
        EXPECT_NE((r.out + r.err).find(kShownTitle), std::string::npos) << r.out << r.err;
    }
}

// The body a dry run prints holds the service's identifier: nothing of it
// raw, and still JSON of the very identifier that would be sent.
TEST_F(HostileText, ADryRunsBodyIsSafeAndReadsBackAsTheIdentifier) {
    const std::vector<std::vector<std::string>> runs{
        {"service", "upgrade", "odd", "--cpu", "2", "--dry-run"},
        {"service", "extend", "odd", "--dry-run"},
        {"domain", "enable", "odd", "--dry-run"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args.front() + " " + args[1]);
        const RunResult r = korvel(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(firstRawControl(r.out), "");
        EXPECT_EQ(firstRawControl(r.err), "");
        const std::size_t body = r.out.find("\n{\n");
        ASSERT_NE(body, std::string::npos) << r.out;
        EXPECT_EQ(json::parse(r.out.substr(body)).at("vps_id"), kOddID) << r.out;
    }
}

TEST_F(HostileText, JSONKeepsTheAnswersAsReceived) {
    const json list = json::parse(korvel({"service", "list", "--json"}).out);
    EXPECT_EQ(list.at(0).at("name"), "Web" + kHostile);
    EXPECT_EQ(list.at(1).at("status"), "RUNNING" + kHostile);
    const json domains = json::parse(korvel({"domain", "list", "web", "--json"}).out);
    EXPECT_EQ(domains.at("data").at(0).at("domain"), "shop" + kHostile);
    const json history = json::parse(korvel({"credit", "history", "--json"}).out);
    EXPECT_EQ(history.at("transactions").at(0).at("description"), kHostile);
    const json status = json::parse(korvel({"auth", "status", "--json"}).out);
    EXPECT_EQ(status.at("email"), kHostile);
    EXPECT_EQ(status.at("role"), kHostile);
}

}  // namespace
}  // namespace korvel::test

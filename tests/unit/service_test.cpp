/*
 * Checks the service commands' pure helpers and their routing. Expiry texts are turned into a date
 * and a day count measured from a fixed clock. VPS, container and deployment records become list
 * rows, which are then written as JSON or as a table through a writer callback that may be called
 * many times. One VPS record becomes a detail sheet. The router's answers that need no server are
 * checked by capturing both console streams.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cli/command_table.hpp"
#include "cli/router.hpp"
#include "cli/commands/service/service.hpp"
#include "common/json_text.hpp"
#include "ansi.hpp"
#include "console_capture.hpp"

namespace {

using namespace korvel::test::ansi;
using namespace std::chrono;
using korvel::cli::formatExpiryWithDays;
using korvel::cli::kColourPalette;
using korvel::cli::UnifiedService;
using korvel::test::ConsoleCapture;

// 2025-02-27T10:00:01Z, one second after a round hour so boundaries show.
const system_clock::time_point fixedNow = sys_days{2025y / February / 27} + 10h + 1s;

// An expiry text in the first accepted form, `offset` away from fixedNow.
std::string isoAt(system_clock::duration offset) {
    // Flooring to seconds first keeps the text free of fractions. Flooring to days then splits the
    // instant into a date and a non-negative time of day, even for negative offsets: for -12h the
    // date is the 26th and the time is 22:00:01.
    const auto at = floor<seconds>(fixedNow + offset);
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[32];
    // 32 bytes is far more than the 20 characters of a four-digit year in this form. The casts
    // match each conversion to its printf length modifier.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

// One expiry text paired with the exact text it must be shown as, colour codes included.
struct ExpiryCase {
    std::string expiry;
    std::string shown;
};

TEST(FormatExpiryWithDays, AcceptedFormsAndFallbacks) {
    // From fixedNow, 2025-03-01T10:00:00Z is 2 days less 1 second ahead. The count truncates to 1,
    // which is yellow because it is a week or less.
    const std::string oneDayLeft = "2025-03-01 (" + kYellow + "1 day left" + kReset + ")";
    const std::vector<ExpiryCase> cases = {
        {"", "N/A"},
        {"2025-03-01T10:00:00Z", oneDayLeft},  // 1.99999 days ahead
        {"2025-03-01 10:00:00", oneDayLeft},
        {"2025-03-01T10:00:00.000000Z", oneDayLeft},
        {"2025-03-01 10:00:00.5", oneDayLeft},
        {"2025-03-01T10:00:00.1234567891234Z", oneDayLeft},
        {"2025-03-01T9:00:00Z", oneDayLeft},  // hours may have one digit
        {"2025-03-01", oneDayLeft},           // midnight UTC: 1 day 13:59:59 ahead
        {"2024-02-29", "2024-02-29 (" + kRed + "expired" + kReset + ")"},  // a leap day
        {"2025-03-10T10:00:00Z", "2025-03-10 (10 days left)"},
        // Texts none of the forms accepts fall back to their first 10 bytes.
        {"2025-03-01T10:00:00+07:00", "2025-03-01"},
        {"2025-03-01T10:00:00", "2025-03-01"},
        {"2025-03-01t10:00:00z", "2025-03-01"},
        {"2025-03-01T24:00:00Z", "2025-03-01"},
        {"2025-03-01T10:60:00Z", "2025-03-01"},
        {"2025-03-01T10:00:00.Z", "2025-03-01"},
        {"2025-03-01 ", "2025-03-01"},
        {"2025-02-29", "2025-02-29"},  // no such day in 2025
        {"2025-04-31T10:00:00Z", "2025-04-31"},
        {"2025-13-01", "2025-13-01"},
        {"2025-3-1", "2025-3-1"},
        {"soon", "soon"},
        // Made safe for the terminal before the cut.
        {"\xff\xfe garbage beyond ten bytes", "\xef\xbf\xbd\xef\xbf\xbd gar"},
        {"\x1b[2J2025-03-01", "\\x1b[2J202"},
    };
    // The failing expiry text is streamed with each failure so a broken case can be told apart
    // from the rest.
    for (const auto& c : cases) {
        EXPECT_EQ(formatExpiryWithDays(c.expiry, fixedNow, kColourPalette), c.shown) << c.expiry;
    }
}

// Each offset is turned into an accepted text by isoAt, so only the count and its colour vary.
// -23h truncates to 0 days and is "today", while -25h gives -1 and is "expired". Yellow covers
// today up to 7 days, as the 7-day and 8-day rows show.
TEST(FormatExpiryWithDays, DayCountTruncatesTowardZeroAndPicksColour) {
    const struct {
        system_clock::duration offset;
        std::string label;
    } cases[] = {
        {23h, kYellow + "today" + kReset},
        {-12h, kYellow + "today" + kReset},
        {-23h, kYellow + "today" + kReset},
        {-25h, kRed + "expired" + kReset},
        {days{-400}, kRed + "expired" + kReset},
        {25h, kYellow + "1 day left" + kReset},
        {days{2} + 1min, kYellow + "2 days left" + kReset},
        {days{7} + 5h, kYellow + "7 days left" + kReset},
        {days{8} + 3min, "8 days left"},
        {days{365}, "365 days left"},
    };
    for (const auto& c : cases) {
        const std::string expiry = isoAt(c.offset);
        // The date part is always the first 10 bytes of the generated text, so only the bracketed
        // label needs to be spelled out per case.
        EXPECT_EQ(formatExpiryWithDays(expiry, fixedNow, kColourPalette), expiry.substr(0, 10) + " (" + c.label + ")") << expiry;
    }
}

// Dates at the ends of the four-digit year range still parse, and the count stays exact.
TEST(FormatExpiryWithDays, FarYearsKeepTheirDateAndExactCount) {
    // From 2025-02-27T10:00:01Z to 9999-12-31T00:00:00Z.
    EXPECT_EQ(formatExpiryWithDays("9999-12-31", fixedNow, kColourPalette), "9999-12-31 (2912749 days left)");
    // Year 0 is a leap year in the proleptic Gregorian calendar that std::chrono uses, so February
    // 29 of it is a real day, and it lies long past.
    EXPECT_EQ(formatExpiryWithDays("0000-02-29", fixedNow, kColourPalette), "0000-02-29 (" + kRed + "expired" + kReset + ")");
}

// A VPS with every field set. The display name holds <, > and & so that the JSON and detail output
// can be seen to pass such characters on.
korvel::api::VPS sampleVPS() {
    korvel::api::VPS vps;
    vps.id = "vps-1";
    vps.name = "web-prod";
    vps.displayName = "Web <Prod> & Co";
    vps.status = "RUNNING";
    vps.vcpu = 2;
    vps.ram = 2048;
    vps.storage = 20;
    vps.storageType = "NVMe";
    vps.bandwidth = 40;
    vps.price = 90000;
    vps.expiresAt = "2025-03-10T10:00:00Z";
    vps.region = "ID-BANTEN-02";
    vps.node = "bnt-node-03";
    vps.publicIP = "203.0.113.24";
    vps.localIP = "10.20.0.11";
    vps.domain = "web-prod.korvel.app";
    vps.customDomainEnabled = 1;
    vps.customDomainPrice = 25000;
    return vps;
}

TEST(ServiceRows, EachKindBecomesARow) {
    auto vps = sampleVPS();
    // The row's name comes from the display name when there is one. Details are vcpu, ram and
    // storage joined as "2C/2048MB/20GB".
    auto row = korvel::cli::rowFromVPS(vps);
    EXPECT_EQ(row.type, "vps");
    EXPECT_EQ(row.id, "vps-1");
    EXPECT_EQ(row.name, "Web <Prod> & Co");
    EXPECT_EQ(row.status, "RUNNING");
    EXPECT_EQ(row.expiresAt, "2025-03-10T10:00:00Z");
    EXPECT_EQ(row.details, "2C/2048MB/20GB");
    // With an empty display name, the row falls back to the plain name.
    vps.displayName.clear();
    EXPECT_EQ(korvel::cli::rowFromVPS(vps).name, "web-prod");

    // The container's details join its third and fifth fields with a slash.
    const auto container = korvel::cli::rowFromContainer({"c-1", "cache", "redis", "Active", "small", "2025-04-01"});
    EXPECT_EQ(container.type, "container");
    EXPECT_EQ(container.name, "cache");
    EXPECT_EQ(container.details, "redis/small");

    // A deployment becomes an "app" row whose status is copied as is and whose details stay empty.
    const auto app = korvel::cli::rowFromDeployment({"a-1", "site", "pending", "https://git/x", "", "https://u", ""});
    EXPECT_EQ(app.type, "app");
    EXPECT_EQ(app.status, "pending");
    EXPECT_EQ(app.details, "");
}

// Matching ignores case ("RUNNING" and "running" agree) but not surrounding spaces, and unknown or
// empty statuses get the reset code. The two views disagree only on "Active" and "PENDING", which
// are coloured in the list and plain in the details.
TEST(ServiceRows, StatusColoursOfListAndDetailsDiffer) {
    const struct {
        const char* status;
        const char* list;
        const char* info;
    } cases[] = {
        {"RUNNING", "\033[32m", "\033[32m"}, {"running", "\033[32m", "\033[32m"}, {"Active", "\033[32m", "\033[0m"},
        {"stopped", "\033[33m", "\033[33m"}, {"PENDING", "\033[36m", "\033[0m"},  {"Creating", "\033[36m", "\033[36m"},
        {"error", "\033[31m", "\033[31m"},   {"FAILED", "\033[31m", "\033[31m"},  {"Suspended", "\033[0m", "\033[0m"},
        {"", "\033[0m", "\033[0m"},          {" RUNNING", "\033[0m", "\033[0m"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(korvel::cli::listStatusColor(c.status, kColourPalette), c.list) << c.status;
        EXPECT_STREQ(korvel::cli::infoStatusColor(c.status, kColourPalette), c.info) << c.status;
    }
}

// Names over 18 bytes are cut to at most 15 bytes plus "...". The cut backs off to the nearest
// character boundary, so the result can be shorter than 18 bytes.
TEST(ServiceRows, NamesLongerThan18BytesAreShortened) {
    using korvel::cli::shortenName;
    EXPECT_EQ(shortenName(""), "");
    EXPECT_EQ(shortenName("exactly-18-bytes-x"), "exactly-18-bytes-x");
    EXPECT_EQ(shortenName("nineteen-bytes-long"), "nineteen-bytes-...");
    // "é" is two bytes: 14 letters + "é" fill 16 bytes, so the cut at 15
    // would split it; the name keeps whole characters instead.
    EXPECT_EQ(shortenName("abcdefghijklmné-more"), "abcdefghijklmn...");
    EXPECT_EQ(shortenName("☕☕☕☕☕☕☕"), "☕☕☕☕☕...");  // 21 bytes; 15 is a boundary
}

// What the list's writers hand on, gathered, and how many pieces it came in.
std::string listJSON(const korvel::cli::ServiceRows& rows, std::size_t* pieces = nullptr) {
    std::string out;
    korvel::cli::writeServiceListJSON(rows, [&](std::string_view text) {
        out += text;
        if (pieces != nullptr) ++*pieces;
    });
    return out;
}

// Same as listJSON, but for the table writer with the colour palette.
std::string listTable(const korvel::cli::ServiceRows& rows, std::size_t* pieces = nullptr) {
    std::string out;
    korvel::cli::writeServiceTable(rows, kColourPalette, [&](std::string_view text) {
        out += text;
        if (pieces != nullptr) ++*pieces;
    });
    return out;
}

TEST(ServiceRows, JSONLeavesOutEmptyDetailsAndIsNullWhenEmpty) {
    // An empty list is written as JSON null, not as [].
    EXPECT_EQ(listJSON({}), "null");
    const korvel::cli::ServiceRows rows = {{"vps", "1", "a<b", "RUNNING", "2025-01-01", "1C/512MB/5GB"},
                                              {"app", "2", "site", "", "", ""}};
    EXPECT_EQ(listJSON(rows),
              "[\n"
              "  {\n"
              "    \"type\": \"vps\",\n"
              "    \"id\": \"1\",\n"
              "    \"name\": \"a\\u003cb\",\n"
              "    \"status\": \"RUNNING\",\n"
              "    \"expires_at\": \"2025-01-01\",\n"
              "    \"details\": \"1C/512MB/5GB\"\n"
              "  },\n"
              "  {\n"
              "    \"type\": \"app\",\n"
              "    \"id\": \"2\",\n"
              "    \"name\": \"site\",\n"
              "    \"status\": \"\",\n"
              "    \"expires_at\": \"\"\n"
              "  }\n"
              "]");
}

// Names are padded by code points, so "Kafé ☕" lines up with ASCII names even though it is longer
// in bytes. Only the status cell is wrapped in colour codes, and its padding sits inside them,
// before the reset. The expiry column keeps the first 10 bytes, so a short value like "2026"
// passes through.
TEST(ServiceRows, TablePadsByCodePointsAndColoursOnlyTheStatus) {
    const korvel::cli::ServiceRows rows = {
        {"vps", "1", "Kafé ☕", "running", "2027-02-10T10:00:00+07:00", "1C/1024MB/10GB"},
        {"container", "2", "a-name-that-is-too-long", "Suspended", "2026", "redis/small"},
    };
    std::string rule;
    // The rule is 75 copies of a three-byte box character, so it is 75 columns wide but 225 bytes
    // long.
    for (int i = 0; i < 75; ++i) rule += "─";
    EXPECT_EQ(listTable(rows),
              "\n\033[1mYour Services\033[0m (2 total)\n" + rule + "\n" +
                  "TYPE       NAME                 STATUS       EXPIRES         DETAILS\n" + rule + "\n" +
                  "vps        Kafé ☕               \033[32mrunning     \033[0m 2027-02-10      1C/1024MB/10GB\n"
                  "container  a-name-that-is-...   \033[0mSuspended   \033[0m 2026            redis/small\n"
                  "\n");
}

// A long list is written a piece at a time, and the pieces add up to the
// whole text: every row once, nothing after the end.
TEST(ServiceRows, ALongListIsWrittenInPiecesThatMakeTheWholeText) {
    korvel::cli::ServiceRows rows;
    for (int i = 0; i < 5000; ++i) {
        // 5000 rows make output long enough to be handed on in more than one piece.
        rows.push_back({"vps", std::to_string(i), "vm-" + std::to_string(i), "RUNNING", "2027-01-15", "2C/4096MB/40GB"});
    }
    std::size_t jsonPieces = 0, tablePieces = 0;
    const auto document = nlohmann::json::parse(listJSON(rows, &jsonPieces));
    ASSERT_EQ(document.size(), rows.size());
    EXPECT_EQ(document.back()["name"], "vm-4999");
    EXPECT_GT(jsonPieces, 1u);
    const std::string table = listTable(rows, &tablePieces);
    EXPECT_GT(tablePieces, 1u);
    // There are 6 newlines besides the rows: the leading blank line, the title, two rules, the
    // header and the closing blank line.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5000 + 6);
    EXPECT_TRUE(table.ends_with("2C/4096MB/40GB\n\n"));
}

// The second argument is the name typed by the user. It appears only in the suggested "korvel
// domain" command, while the heading uses the display name. Prices are grouped with dots, so 90000
// is shown as "Rp 90.000".
TEST(ServiceDetails, FullRecord) {
    std::string rule;
    for (int i = 0; i < 50; ++i) rule += "─";
    EXPECT_EQ(korvel::cli::serviceDetails(sampleVPS(), "web-prod", fixedNow, kColourPalette),
              "\n\033[1mWeb <Prod> & Co\033[0m (VPS)\n" + rule +
                  "\n"
                  "  Status:     \033[32mRUNNING\033[0m\n"
                  "  ID:         vps-1\n"
                  "  Region:     ID-BANTEN-02\n"
                  "  Node:       bnt-node-03\n"
                  "\n  \033[1mSpecs:\033[0m\n"
                  "    CPU:       2 vCPU\n"
                  "    RAM:       2048 MB\n"
                  "    Storage:   20 GB (NVMe)\n"
                  "    Bandwidth: 40 Mbps\n"
                  "\n  \033[1mNetwork:\033[0m\n"
                  "    Public IP: \033[36m203.0.113.24\033[0m\n"
                  "    Local IP:  10.20.0.11\n"
                  "\n  \033[1mDomains:\033[0m\n"
                  "    Public:    \033[36mweb-prod.korvel.app\033[0m (free)\n"
                  "    Custom:    \033[32mEnabled\033[0m (+Rp 25.000/month)\n"
                  "               Run '\033[36mkorvel domain list web-prod\033[0m' to see custom domains\n"
                  "\n  \033[1mSubscription:\033[0m\n"
                  "    Price:     Rp 90.000/month\n"
                  "    Expires:   2025-03-10 (10 days left)\n"
                  "\n");
}

// A record with nearly every field left at its default, to show which lines fall back and which
// disappear.
TEST(ServiceDetails, SparseRecordShowsFallbacks) {
    korvel::api::VPS vps;
    vps.name = "bare";
    vps.status = "active";
    vps.customDomainEnabled = 2;  // only exactly 1 means enabled
    const std::string text = korvel::cli::serviceDetails(vps, "typed name", fixedNow, kColourPalette);
    // With no display name, the heading falls back to the plain name.
    EXPECT_NE(text.find("\n\033[1mbare\033[0m (VPS)\n"), std::string::npos);
    EXPECT_NE(text.find("  Status:     \033[0mactive\033[0m\n"), std::string::npos);
    // An empty region still gets its line, while an empty node drops the Node line entirely.
    EXPECT_NE(text.find("  Region:     \n\n  \033[1mSpecs:"), std::string::npos);  // no Node line
    EXPECT_NE(text.find("    Storage:   0 GB ()\n"), std::string::npos);
    EXPECT_NE(text.find("    Public IP: \033[36mN/A\033[0m\n    Local IP:  N/A\n"), std::string::npos);
    // When custom domains are disabled, the hint names the typed name, not the record's name, and
    // shows the price even when it is zero.
    EXPECT_NE(text.find("  \033[1mDomains:\033[0m\n"
                        "    Custom:    \033[33mDisabled\033[0m\n"
                        "               Run '\033[36mkorvel domain enable typed name\033[0m' to activate "
                        "(+Rp 0/month)\n"),
              std::string::npos);
    // An empty expiry is shown as N/A, as in formatExpiryWithDays.
    EXPECT_NE(text.find("    Expires:   N/A\n\n"), std::string::npos);
}

// Routing that needs no server: missing names, unknown words, help.
TEST(ServiceRouter, AnswersWithoutTheNetwork) {
    const struct {
        std::vector<std::string> args;
        std::string err;
        std::string error;
    } cases[] = {
        {{"info"}, "Usage: korvel service info <name>", "missing service name"},
        {{"upgrade"}, "Usage: korvel service upgrade <name> [options]", "missing service name"},
        {{"extend"}, "Usage: korvel service extend <name> [--months N]", "missing service name"},
        {{"help"}, "Unknown service subcommand: help", "unknown subcommand: help"},
        {{"Info", "x"}, "Unknown service subcommand: Info", "unknown subcommand: Info"},
        {{"create", "--cpu", "2"}, "--name is required", "missing required flag: --name"},
        {{"{}%s%n"}, "Unknown service subcommand: {}%s%n", "unknown subcommand: {}%s%n"},
    };
    // Every case fails before any request is made. Its error is printed once, with a red prefix,
    // to the error stream only.
    for (const auto& c : cases) {
        ConsoleCapture console;
        std::vector<std::string> args{"service"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The command words follow "service" exactly as the user would type them after the program
        // name.
        const auto status = korvel::cli::execute(console.get(), args);
        // An unexpectedly successful case is named by its first word, so it is plain which case
        // went wrong.
        ASSERT_FALSE(status) << c.args[0];
        // The returned error carries a short machine text, separate from the usage or message
        // printed to the console.
        EXPECT_EQ(status.error().text(), c.error);
        // The "{}%s%n" case shows that user text is printed literally, never treated as a format
        // string.
        EXPECT_EQ(console.err(), "\033[31mError: \033[0m" + c.err + "\n");
        EXPECT_EQ(console.out(), "");
    }
}

// The output of "help service" is the reference text for the other forms.
TEST(ServiceRouter, HelpFlagsPrintTheGroupHelp) {
    std::string expected;
    {
        ConsoleCapture console;
        ASSERT_TRUE(korvel::cli::execute(console.get(), {"help", "service"}));
        expected = console.out();
    }
    // "services" is accepted as well as "service", and words after a help flag are ignored.
    for (const std::string flag : {"-h", "--help"}) {
        ConsoleCapture console;
        EXPECT_TRUE(korvel::cli::execute(console.get(), {"services", flag, "ignored"}));
        EXPECT_EQ(console.out(), expected);
        EXPECT_EQ(console.err(), "");
    }
}

}  // namespace

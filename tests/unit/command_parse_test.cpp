// The parse step of each command alone: arguments to options or a usage
// error, with nothing run and nothing printed.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/commands/auth/auth.hpp"
#include "cli/commands/credit/credit.hpp"
#include "cli/commands/delete/delete.hpp"
#include "cli/commands/domain/domain.hpp"
#include "cli/commands/exec/exec.hpp"
#include "cli/commands/price/price.hpp"
#include "cli/commands/service/service.hpp"
#include "cli/commands/start/start.hpp"
#include "cli/router.hpp"
#include "cli/wait.hpp"

namespace korvel::cli {
namespace {

struct PriceCase {
    Args args;
    pricing::VPSConfig want;
};

// The cases that fall back expect the defaults 1 vCPU, 512 MB of RAM, 5 GB of storage and 20 Mbps.
// RAM is given in MB, so "2G" gives 2048. Storage is given in whole GB, so a bare "2048" counts as
// 2048 MB and reads back as 2 GB, while a bare "20" is under a GB and takes the default of 5.
TEST(ParsePrice, OptionsValuesAndDefaults) {
    // Each brace pair gives the words first and then the expected vcpu, ramMB, storageGB and
    // bandwidthMbps, in the order the loop checks them. So {2, 2048, 20, 40} means 2 vCPU, 2048
    // MB, 20 GB and 40 Mbps.
    const PriceCase cases[] = {
        {{"--cpu", "2", "--ram", "2G", "--storage", "20G", "--bandwidth", "40"}, {2, 2048, 20, 40}},
        {{"-c", "4", "-r", "4G", "-s", "50G", "-b", "100"}, {4, 4096, 50, 100}},
        // Missing, zero and unreadable values take the defaults.
        {{"--cpu"}, {1, 512, 5, 20}},
        {{"--cpu", "0", "--ram", "0", "--storage", "0", "--bandwidth", "0"}, {1, 512, 5, 20}},
        {{"--cpu", "abc", "--bandwidth", "x"}, {1, 512, 5, 20}},
        // A bare storage number is MB, so below a GB it falls back to 5 GB.
        {{"--storage", "20"}, {1, 512, 5, 20}},
        {{"--storage", "2048"}, {1, 512, 2, 20}},
        // The value is the next argument whatever it looks like, and a later
        // option overrides an earlier one.
        {{"--cpu", "--ram", "2G"}, {1, 512, 5, 20}},
        {{"--cpu", "2", "--cpu", "3"}, {3, 512, 5, 20}},
        // Unknown words are skipped; options match whole and by case.
        {{"extra", "--CPU", "9", "--cpu=9", "-c", "2"}, {2, 512, 5, 20}},
        {{"2.5"}, {1, 512, 5, 20}},
    };
    // Every case gives at least one word, so each must parse with the table turned off. The empty
    // list is checked on its own after the loop.
    for (const auto& c : cases) {
        const auto parsed = parsePrice(c.args);
        ASSERT_TRUE(parsed);
        EXPECT_FALSE(parsed->showTable);
        const auto& got = parsed->config;
        // PrintToString renders the whole argument list, so a failing field names the case that
        // broke it.
        EXPECT_EQ(got.vcpu, c.want.vcpu) << ::testing::PrintToString(c.args);
        EXPECT_EQ(got.ramMB, c.want.ramMB) << ::testing::PrintToString(c.args);
        EXPECT_EQ(got.storageGB, c.want.storageGB) << ::testing::PrintToString(c.args);
        EXPECT_EQ(got.bandwidthMbps, c.want.bandwidthMbps) << ::testing::PrintToString(c.args);
    }
    // No words at all is the one case here that asks for the price table instead of a single
    // quote.
    EXPECT_TRUE(parsePrice({})->showTable);
}

// Only the router answers price's help: a help flag further on is one more
// word, and the options after it still count.
TEST(ParsePrice, AHelpFlagAfterTheFirstWordIsAWord) {
    // Both "-h" and "--help" sit among the options. The values after them, 2G of RAM and 20G of
    // storage, must still be read, so the price parse neither stops nor refuses on a help flag.
    const auto parsed = parsePrice({"--cpu", "2", "--help", "-r", "2G", "-h", "-s", "20G"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->config.vcpu, 2);
    EXPECT_EQ(parsed->config.ramMB, 2048);
    EXPECT_EQ(parsed->config.storageGB, 20);
}

// The service family routes on its first word. Nothing, "list" or "ls" give the list whatever
// follows. "info" needs a name. Any other word is refused as an unknown subcommand, including
// "help" and a wrongly cased "LIST".
TEST(ParseService, SubcommandsAndUsageErrors) {
    const struct {
        Args args;
        std::string infoName;  // empty: the list
        std::string redLine;   // empty: parses
        std::string error;
    } cases[] = {
        {{}, "", "", ""},
        {{"list"}, "", "", ""},
        {{"ls", "extra"}, "", "", ""},
        {{"info", "My VM", "extra"}, "My VM", "", ""},
        {{"info", ""}, "", "", ""},
        {{"info"}, "", "Usage: korvel service info <name>", "missing service name"},
        {{"upgrade"}, "", "Usage: korvel service upgrade <name> [options]", "missing service name"},
        {{"extend"}, "", "Usage: korvel service extend <name> [--months N]", "missing service name"},
        {{"help"}, "", "Unknown service subcommand: help", "unknown subcommand: help"},
        {{"LIST"}, "", "Unknown service subcommand: LIST", "unknown subcommand: LIST"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseService(c.args);
        // The label is built once so that each assertion of a case can name the words that failed.
        const std::string label = ::testing::PrintToString(c.args);
        // A non-empty red line marks a case that must be refused. message is the line shown to the
        // user, while error().error.text() is the shorter cause.
        if (!c.redLine.empty()) {
            ASSERT_FALSE(parsed) << label;
            EXPECT_EQ(parsed.error().message, c.redLine);
            EXPECT_EQ(parsed.error().error.text(), c.error);
            // None of these refusals asks for the help page to be shown alongside.
            EXPECT_FALSE(parsed.error().showHelp);
            continue;
        }
        // Every case with no red line must parse.
        ASSERT_TRUE(parsed) << label;
        // get_if yields null unless the parse chose the info alternative, so one pointer tells
        // which subcommand was routed.
        const auto* info = std::get_if<ServiceInfoOptions>(&*parsed);
        // Whether info is expected comes from the words, not from infoName. {"info", ""} has two
        // words, so it must route to info with an empty name, while {"info"} alone is refused in
        // the table.
        const bool wantsInfo = c.args.size() >= 2 && c.args[0] == "info";
        // Comparing the two booleans also fails when a list case wrongly comes back as info.
        ASSERT_EQ(info != nullptr, wantsInfo) << label;
        if (info != nullptr) {
            EXPECT_EQ(info->name, c.infoName);
        }
    }
}

// The buying subcommands hand their remaining words to their own parses. create without a name is
// refused with the red line parseServiceCreate gives. extend takes its first word as the name
// before it looks for any option.
TEST(ParseService, RoutesTheBuyingSubcommandsWithTheirOptions) {
    const auto unnamed = parseService({"create"});
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().message, "--name is required");
    const auto create = parseService({"create", "-n", "MyVM"});
    ASSERT_TRUE(create);
    EXPECT_EQ(std::get<ServiceCreateOptions>(*create).name, "MyVM");
    const auto upgrade = parseService({"upgrade", "MyVM", "--cpu", "4"});
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(std::get<ServiceUpgradeOptions>(*upgrade).name, "MyVM");
    EXPECT_EQ(std::get<ServiceUpgradeOptions>(*upgrade).vcpu, 4);
    const auto extend = parseService({"extend", "--help"});
    ASSERT_TRUE(extend);
    // The name comes first, whatever it looks like.
    EXPECT_EQ(std::get<ServiceExtendOptions>(*extend).name, "--help");
    // "--help" was taken as the name, so it is not read as a help flag and showHelp stays false.
    EXPECT_FALSE(std::get<ServiceExtendOptions>(*extend).showHelp);
}

// Each expected configuration starts from the same defaults as price. Image and region stay
// "ubuntu" and "ID-BANTEN-02" unless a case gives its own.
TEST(ParseServiceCreate, OptionsValuesAndDefaults) {
    const struct {
        Args args;
        std::string name;
        pricing::VPSConfig config;
        // These member initialisers let most cases leave image and region out of their braces.
        std::string image = "ubuntu";
        std::string region = "ID-BANTEN-02";
    } cases[] = {
        {{"--name", "MyVM"}, "MyVM", {1, 512, 5, 20}},
        {{"-n", "DevBox", "-c", "2", "-r", "2G", "-s", "20G", "-i", "debian:12"}, "DevBox", {2, 2048, 20, 20}, "debian:12"},
        {{"--name", "X", "--cpu", "2", "--ram", "1G", "--storage", "10G", "--bandwidth", "100", "--image", "rocky",
          "--region", "EU-1"},
         "X", {2, 1024, 10, 100}, "rocky", "EU-1"},
        // A bare storage number is MB: below a GB it takes the default.
        {{"-n", "X", "--storage", "20"}, "X", {1, 512, 5, 20}},
        {{"-n", "X", "--storage", "1536M"}, "X", {1, 512, 1, 20}},
        // Bandwidth is read as a size and not divided.
        {{"-n", "X", "--bandwidth", "1G"}, "X", {1, 512, 5, 1024}},
        // Zero and unreadable counts take the default; 2.5 reads 2.
        {{"-n", "X", "--cpu", "0"}, "X", {1, 512, 5, 20}},
        {{"-n", "X", "--cpu", "two"}, "X", {1, 512, 5, 20}},
        {{"-n", "X", "--cpu", "2.5"}, "X", {2, 512, 5, 20}},
        // The last occurrence wins, but an unreadable count keeps the earlier one.
        {{"-n", "X", "--cpu", "2", "--cpu", "4"}, "X", {4, 512, 5, 20}},
        {{"-n", "X", "--cpu", "2", "--cpu", "abc"}, "X", {2, 512, 5, 20}},
        {{"-n", "X", "-r", "2G", "-r", "abc"}, "X", {1, 512, 5, 20}},
        {{"-n", "X", "-n", "Y"}, "Y", {1, 512, 5, 20}},
        // The value is the next argument whatever it looks like.
        {{"--name", "-h"}, "-h", {1, 512, 5, 20}},
        {{"--name", "--cpu", "4"}, "--cpu", {1, 512, 5, 20}},
        // No short form for the region: "-R EU" skips both words.
        {{"-n", "X", "-R", "EU"}, "X", {1, 512, 5, 20}},
        {{"-n", "X", "--cpu=2", "stray", "--image"}, "X", {2, 512, 5, 20}},
        {{"-n", "X", "--image", "", "--region", ""}, "X", {1, 512, 5, 20}},
    };
    // Every case must parse without help, so each field is compared in full, the defaults
    // included. For example, "--storage 1536M" gives 1 GB, the whole GB below 1536 MB. An empty
    // --image and --region keep ubuntu and the default region, so an empty value changes nothing.
    for (const auto& c : cases) {
        const auto parsed = parseServiceCreate(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        ASSERT_TRUE(parsed) << label;
        EXPECT_FALSE(parsed->showHelp) << label;
        EXPECT_EQ(parsed->name, c.name) << label;
        EXPECT_EQ(parsed->config.vcpu, c.config.vcpu) << label;
        EXPECT_EQ(parsed->config.ramMB, c.config.ramMB) << label;
        EXPECT_EQ(parsed->config.storageGB, c.config.storageGB) << label;
        EXPECT_EQ(parsed->config.bandwidthMbps, c.config.bandwidthMbps) << label;
        EXPECT_EQ(parsed->image, c.image) << label;
        EXPECT_EQ(parsed->region, c.region) << label;
    }
}

// Help is answered before any check. "-h" alone lacks the required name, and the last set pairs
// help with a RAM size too large to read, yet all three parse with showHelp set.
TEST(ParseServiceCreate, HelpMissingNameAndSizesTooLarge) {
    for (const Args& args : {Args{"-h"}, Args{"--name", "X", "--help"}, Args{"--ram", "9223372036854775807G", "-h"}}) {
        const auto parsed = parseServiceCreate(args);
        ASSERT_TRUE(parsed) << ::testing::PrintToString(args);
        EXPECT_TRUE(parsed->showHelp);
    }
    // These must be refused without help. "MyVM" shows that a name is never taken by position.
    // "--name=" gives an empty joined value, and "--name" as the last word has no value at all.
    // All three leave the name missing.
    const struct {
        Args args;
        std::string redLine;
        std::string error;
    } refused[] = {
        {{}, "--name is required", "missing required flag: --name"},
        {{"MyVM"}, "--name is required", "missing required flag: --name"},
        {{"--name="}, "--name is required", "missing required flag: --name"},
        {{"--cpu", "2", "--name"}, "--name is required", "missing required flag: --name"},
        // A size too large has no red line: its error names it already.
        {{"-n", "X", "--ram", "9007199254740992G"}, "", "size too large: 9007199254740992G"},
        {{"-n", "X", "-b", "9223372036854775807GB", "-s", "1G"}, "", "size too large: 9223372036854775807GB"},
    };
    for (const auto& c : refused) {
        const auto parsed = parseServiceCreate(c.args);
        ASSERT_FALSE(parsed) << ::testing::PrintToString(c.args);
        // For the sizes too large the expected red line is empty, so the error text alone must
        // carry the value that failed.
        EXPECT_EQ(parsed.error().message, c.redLine);
        EXPECT_EQ(parsed.error().error.text(), c.error);
        EXPECT_FALSE(parsed.error().showHelp);
    }
}

// An upgrade sends only what was given, so each value is optional and nullopt leaves that resource
// as it is. Sizes are read in whole GB instead of MB.
TEST(ParseServiceUpgrade, NewValuesByTheUpgradeRules) {
    using Value = std::optional<std::int64_t>;
    const struct {
        Args args;
        // These are the expected vCPU count, RAM in GB, storage in GB and bandwidth in Mbps, each
        // nullopt when the words do not set it.
        Value vcpu, ramGB, storageGB, bandwidth;
        bool help = false;
    } cases[] = {
        {{}, {}, {}, {}, {}},
        {{"--cpu", "4"}, 4, {}, {}, {}},
        {{"-c", "4", "-r", "8G", "-s", "100G", "-b", "100"}, 4, 8, 100, 100},
        // Sizes in whole GB; below 1 GB the number itself counts as GB.
        {{"--ram", "4"}, {}, 4, {}, {}},
        {{"--ram", "2048"}, {}, 2, {}, {}},
        {{"--ram", "1536M"}, {}, 1, {}, {}},
        {{"--ram", "512M"}, {}, 512, {}, {}},
        // Unreadable counts keep the earlier value, or the current one.
        {{"--cpu", "abc"}, {}, {}, {}, {}},
        {{"--cpu", "6", "--cpu", "x", "-b", "2.5"}, 6, {}, {}, 2},
        {{"--cpu", "9223372036854775808"}, {}, {}, {}, {}},
        {{"--cpu"}, {}, {}, {}, {}},
        {{"--cpu", "-h"}, {}, {}, {}, {}},
        {{"--CPU", "4", "--cpu=4"}, 4, {}, {}, {}},
        {{"-c", "4", "-h"}, 4, {}, {}, {}, true},
        {{"--help", "-c", "4"}, {}, {}, {}, {}, true},
        {{"-r", "9223372036854775807G", "--help"}, {}, {}, {}, {}, true},
        {{"--ram", "abc", "-c", "0", "-h"}, {}, {}, {}, {}, true},
    };
    // Worked sizes: "--ram 2048" gives 2, "1536M" rounds down to 1, and "512M" is under a GB, so
    // its number 512 counts as GB. "-b 2.5" reads 2 from the leading whole number. A count one
    // past the int64 range is unreadable and leaves vcpu unset. A help flag ends the reading: "-c
    // 4" before "-h" is kept, after "--help" it is not.
    for (const auto& c : cases) {
        const auto parsed = parseServiceUpgrade("MyVM", c.args);
        const std::string label = ::testing::PrintToString(c.args);
        // Help is reported on a successful parse, so even cases with unreadable or zero values
        // must parse once "-h" comes later.
        ASSERT_TRUE(parsed) << label;
        EXPECT_EQ(parsed->name, "MyVM");
        EXPECT_EQ(parsed->showHelp, c.help) << label;
        EXPECT_EQ(parsed->vcpu, c.vcpu) << label;
        EXPECT_EQ(parsed->ramGB, c.ramGB) << label;
        EXPECT_EQ(parsed->storageGB, c.storageGB) << label;
        EXPECT_EQ(parsed->bandwidthMbps, c.bandwidth) << label;
    }
    // This is checked apart because a size too large is refused outright, while every case above
    // parses.
    const auto tooLarge = parseServiceUpgrade("MyVM", {"--ram", "9007199254740992G"});
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().error.text(), "size too large: 9007199254740992G");
}

// Price and create take 0 and unreadable values for the defaults, but a
// negative count or size is a mistake. An upgrade sends every value as the
// VPS's new one, so 0 (an unreadable size too) would take a resource away.
TEST(ParseConfiguration, ValuesBelowWhatTheCommandCanSendAreRefusedNamingTheOption) {
    // Each case names the command whose parse runs, its words, and the red line and shorter error
    // text expected.
    const struct {
        std::string command;
        Args args;
        std::string redLine;
        std::string error;
    } cases[] = {
        {"price", {"--cpu", "-2"}, "Invalid --cpu value '-2': must not be negative", "invalid --cpu value: -2"},
        {"price", {"-r", "-1G"}, "Invalid --ram value '-1G': must not be negative", "invalid --ram value: -1G"},
        {"price", {"--storage", "-512M"}, "Invalid --storage value '-512M': must not be negative",
         "invalid --storage value: -512M"},
        {"price", {"-b", "-5"}, "Invalid --bandwidth value '-5': must not be negative",
         "invalid --bandwidth value: -5"},
        {"create", {"-n", "X", "-c", "-1", "-c", "2"}, "Invalid --cpu value '-1': must not be negative",
         "invalid --cpu value: -1"},
        {"create", {"-n", "X", "--ram", "-1"}, "Invalid --ram value '-1': must not be negative",
         "invalid --ram value: -1"},
        {"create", {"-n", "X", "-s", "-20G"}, "Invalid --storage value '-20G': must not be negative",
         "invalid --storage value: -20G"},
        {"create", {"-n", "X", "--bandwidth", "-1G"}, "Invalid --bandwidth value '-1G': must not be negative",
         "invalid --bandwidth value: -1G"},
        // The missing name is told first.
        {"create", {"-c", "-1"}, "--name is required", "missing required flag: --name"},
        {"upgrade", {"--cpu", "-1", "--ram", "4G"}, "Invalid --cpu value '-1': use a whole number above 0",
         "invalid --cpu value: -1"},
        {"upgrade", {"-c", "0"}, "Invalid --cpu value '0': use a whole number above 0", "invalid --cpu value: 0"},
        {"upgrade", {"-b", "0"}, "Invalid --bandwidth value '0': use a whole number of Mbps above 0",
         "invalid --bandwidth value: 0"},
        {"upgrade", {"--ram", "abc"}, "Invalid --ram value 'abc': use a whole number of GB above 0, e.g., 4G",
         "invalid --ram value: abc"},
        {"upgrade", {"-r", "0G"}, "Invalid --ram value '0G': use a whole number of GB above 0, e.g., 4G",
         "invalid --ram value: 0G"},
        {"upgrade", {"--ram", "-512M"}, "Invalid --ram value '-512M': use a whole number of GB above 0, e.g., 4G",
         "invalid --ram value: -512M"},
        {"upgrade", {"--storage", "50G", "--storage", "abc"},
         "Invalid --storage value 'abc': use a whole number of GB above 0, e.g., 50G", "invalid --storage value: abc"},
        {"upgrade", {"-s", "-1G"}, "Invalid --storage value '-1G': use a whole number of GB above 0, e.g., 50G",
         "invalid --storage value: -1G"},
    };
    // Price and create say "must not be negative". Upgrade asks for a whole number above 0 and
    // also refuses an unreadable size such as "abc", though it ignores an unreadable count. In "-c
    // -1 -c 2" the negative count is refused even though the later value would replace it.
    for (const auto& c : cases) {
        const std::string label = c.command + " " + ::testing::PrintToString(c.args);
        // Holds the refusal when the parse fails. If it stays empty, the assertion below fails for
        // a case that wrongly parsed.
        std::optional<UsageError> refused;
        // Any command other than price or create falls to the upgrade parse, always for the
        // service MyVM.
        if (c.command == "price") {
            if (auto parsed = parsePrice(c.args); !parsed) refused = parsed.error();
        } else if (c.command == "create") {
            if (auto parsed = parseServiceCreate(c.args); !parsed) refused = parsed.error();
        } else if (auto parsed = parseServiceUpgrade("MyVM", c.args); !parsed) {
            refused = parsed.error();
        }
        ASSERT_TRUE(refused) << label;
        EXPECT_EQ(refused->message, c.redLine) << label;
        EXPECT_EQ(refused->error.text(), c.error) << label;
        EXPECT_FALSE(refused->showHelp) << label;
    }
}

// Months are scanned as a whole number, not checked here. -1 is kept as given and 6.5 reads 6. An
// unreadable or missing value leaves the default of 1, or the earlier value, as 6 in "--months 6
// -m abc" shows.
TEST(ParseServiceExtend, MonthsByIntegerScan) {
    const struct {
        Args args;
        std::int64_t months;
        bool help = false;
    } cases[] = {
        {{}, 1},
        {{"--months", "3"}, 3},
        {{"-m", "12"}, 12},
        {{"--months", "2"}, 2},
        {{"--months", "-1"}, -1},
        {{"--months", "abc"}, 1},
        {{"--months", "6", "-m", "abc"}, 6},
        {{"--months"}, 1},
        {{"--months", "6.5"}, 6},
        {{"stray", "--months", "3", "-h"}, 3, true},
        {{"--months", "-h"}, 1},
    };
    // In "--months -h", "-h" is taken as the value, so it is unreadable months and asks for no
    // help. The stray word before --months is skipped.
    for (const auto& c : cases) {
        const auto parsed = parseServiceExtend("MyVM", c.args);
        const std::string label = ::testing::PrintToString(c.args);
        ASSERT_TRUE(parsed) << label;
        EXPECT_EQ(parsed->months, c.months) << label;
        EXPECT_EQ(parsed->showHelp, c.help) << label;
    }
}

// Credit routes on its first word. Nothing shows the balance, and "history" ignores further words.
// "add" or a bare signed whole number both make a top-up, whose amount stays text for later
// checks, as "add abc" shows.
TEST(ParseCredit, WordsAmountsAndUsageErrors) {
    const struct {
        Args args;
        CreditAction action;
        std::string amount;
    } known[] = {
        {{}, CreditAction::Balance, ""},
        {{"history"}, CreditAction::History, ""},
        {{"history", "2"}, CreditAction::History, ""},
        {{"add", "50"}, CreditAction::Add, "50"},
        {{"add", "abc"}, CreditAction::Add, "abc"},
        {{"100"}, CreditAction::Add, "100"},
        {{"+100"}, CreditAction::Add, "+100"},
        {{"-5"}, CreditAction::Add, "-5"},
    };
    for (const auto& c : known) {
        const auto parsed = parseCredit(c.args);
        ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed->action, c.action);
        EXPECT_EQ(parsed->amount, c.amount);
    }
    // add with no amount is refused with its usage line.
    const auto missing = parseCredit({"add"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Usage: korvel credit add <amount>");
    EXPECT_EQ(missing.error().error.text(), "missing amount");
    // A bare word is a top-up only if it is an optional sign followed by digits that fit. "1.5",
    // "1e3", "+", "+-5", the overlong number and the empty word are unknown subcommands, and so
    // are "balance" and a capitalised "History".
    for (const std::string word : {"balance", "1.5", "History", "", "+", "1e3", "99999999999999999999", "+-5"}) {
        const auto parsed = parseCredit({word});
        ASSERT_FALSE(parsed) << word;
        EXPECT_EQ(parsed.error().message, "Unknown credit subcommand: " + word);
        EXPECT_EQ(parsed.error().error.text(), "unknown subcommand: " + word);
    }
}

// The three lists read the same view options; each key is checked against
// the list's own fields.
TEST(ParseListViews, FiltersSortColumnsAndPages) {
    // --filter takes KEY=VALUE either joined or as the next word, and may repeat. A leading "-" on
    // the --sort key sets descending and is stripped, and --columns splits on commas.
    const auto service = parseService({"list", "--filter", "status=run*", "--filter=type=vps", "--sort", "-name",
                                       "--columns", "name,status", "--no-header"});
    ASSERT_TRUE(service);
    const auto& view = std::get<ServiceListOptions>(*service).view;
    ASSERT_EQ(view.filters.size(), 2U);
    EXPECT_EQ(view.filters[0].key, "status");
    EXPECT_EQ(view.filters[0].pattern, "run*");
    EXPECT_EQ(view.filters[1].key, "type");
    EXPECT_EQ(view.filters[1].pattern, "vps");
    EXPECT_EQ(view.sortKey, "name");
    EXPECT_TRUE(view.descending);
    EXPECT_EQ(view.table.columns, (std::vector<std::string>{"name", "status"}));
    EXPECT_TRUE(view.table.noHeader);

    // history reads its paging options, and a sort key without "-" stays ascending.
    const auto history = parseCredit({"history", "--page", "3", "--limit", "100", "--sort", "amount"});
    ASSERT_TRUE(history);
    EXPECT_EQ(history->page, 3);
    EXPECT_EQ(history->limit, 100);
    EXPECT_EQ(history->view.sortKey, "amount");
    EXPECT_FALSE(history->view.descending);

    // domain list takes the service name by position, before its view options.
    const auto domains = parseDomain({"list", "web", "--filter", "status=active"});
    ASSERT_TRUE(domains);
    EXPECT_EQ(std::get<DomainListOptions>(*domains).vpsName, "web");
    EXPECT_EQ(std::get<DomainListOptions>(*domains).view.filters.size(), 1U);

    // Each refused case gives its family word first. Only the red line is compared, and it lists
    // the fields valid for that list. Examples: "--sort -" leaves an empty key, "name," leaves an
    // empty column, and "+5" is refused as a limit though its digits are in range.
    const struct {
        Args args;
        std::string message;
    } refused[] = {
        {{"service", "list", "--filter", "colour=red"},
         "Unknown field 'colour' for --filter: use type, id, name, status, expires_at, details"},
        {{"service", "list", "--filter", "status"}, "Invalid --filter value 'status': use KEY=VALUE, e.g., status=running"},
        {{"service", "list", "--filter", "=x"}, "Invalid --filter value '=x': use KEY=VALUE, e.g., status=running"},
        {{"service", "list", "--sort", "-"}, "Unknown field '' for --sort: use type, id, name, status, expires_at, details"},
        {{"service", "list", "--columns", "name,"}, "Unknown field '' for --columns: use type, id, name, status, expires_at, details"},
        {{"credit", "history", "--sort", "name"},
         "Unknown field 'name' for --sort: use id, type, amount, balance_after, description, reference, created_at"},
        {{"credit", "history", "--page", "0"}, "Invalid --page value '0': use a whole number from 1 to 2147483647"},
        {{"credit", "history", "--limit", "101"}, "Invalid --limit value '101': use a whole number from 1 to 100"},
        {{"credit", "history", "--limit", "+5"}, "Invalid --limit value '+5': use a whole number from 1 to 100"},
        {{"domain", "list", "web", "--columns", "name"}, "Unknown field 'name' for --columns: use id, domain, status, created_at"},
    };
    for (const auto& c : refused) {
        // Drops the family word, so that the parse sees only the words after it.
        const Args rest(c.args.begin() + 1, c.args.end());
        // "service" and "credit" pick their own parses, and any other first word goes to the
        // domain parse.
        const std::string message = c.args[0] == "service" ? parseService(rest).error().message
                                    : c.args[0] == "credit" ? parseCredit(rest).error().message
                                                            : parseDomain(rest).error().message;
        EXPECT_EQ(message, c.message) << ::testing::PrintToString(c.args);
    }
}

// The first word is the name whatever it holds, blanks and braces included, and the words after it
// are ignored.
TEST(ParseTarget, FirstArgumentIsTheNameAndNoneShowsTheHelp) {
    EXPECT_EQ(parseTarget({"MyVM"})->name, "MyVM");
    EXPECT_EQ(parseTarget({"my vm", "--force"})->name, "my vm");
    EXPECT_EQ(parseTarget({"{}%s"})->name, "{}%s");
    // With no words, the refusal asks for the help page with an empty red line, so the error text
    // alone names what is missing.
    const auto missing = parseTarget({});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().showHelp);
    EXPECT_EQ(missing.error().message, "");
    EXPECT_EQ(missing.error().error.text(), "missing service name");
}

// A duration is digits followed by exactly one lower-case unit, s, m or h, so "007s" reads 7
// seconds. Zero, signs, fractions, compound forms, other units, a leading blank, and a missing
// unit or number are all refused.
TEST(ParseDuration, WholeNumberAndOneUnit) {
    using std::chrono::seconds;
    const struct {
        std::string text;
        std::optional<seconds> want;
    } cases[] = {
        {"90s", seconds(90)},  {"2m", seconds(120)}, {"5m", seconds(300)}, {"1h", seconds(3600)},
        {"007s", seconds(7)},  {"", std::nullopt},   {"s", std::nullopt},  {"90", std::nullopt},
        {"0s", std::nullopt},  {"-5s", std::nullopt}, {"+5s", std::nullopt}, {"1.5m", std::nullopt},
        {"1m30s", std::nullopt}, {"2M", std::nullopt}, {"5d", std::nullopt}, {" 5s", std::nullopt},
        // Too long to be a point of the steady clock.
        {"9223372036854775807s", std::nullopt}, {"3000000000h", std::nullopt},
        {"99999999999999999999s", std::nullopt},
    };
    // Two optionals compare equal when both are empty or both hold the same seconds, so refusals
    // and values are checked by one expression.
    for (const auto& c : cases) EXPECT_EQ(parseDuration(c.text), c.want) << c.text;
}

// Hours, minutes and seconds are written largest first, and zero units are dropped. 3723 seconds
// is 1 hour with 123 left, then 2 minutes and 3 seconds, giving "1h2m3s". 3605 gives "1h5s", and
// zero alone writes "0s".
TEST(FormatDuration, ShortestFormThatReadsBack) {
    using std::chrono::seconds;
    const std::pair<seconds, std::string> cases[] = {
        {seconds(0), "0s"}, {seconds(45), "45s"}, {seconds(90), "1m30s"}, {seconds(300), "5m"},
        {seconds(3600), "1h"}, {seconds(3723), "1h2m3s"}, {seconds(3605), "1h5s"},
    };
    for (const auto& [duration, text] : cases) EXPECT_EQ(formatDuration(duration), text);
}

// The start parse takes --wait and --timeout anywhere, takes the first other word as the name, and
// ignores the later words. Without --timeout the timeout is 300 seconds.
TEST(ParsePowerAction, WaitOptionsAnywhereAndTheFirstOtherWordIsTheName) {
    using std::chrono::seconds;
    const struct {
        Args args;
        std::string name;
        bool wait;
        seconds timeout;
    } cases[] = {
        {{"MyVM"}, "MyVM", false, seconds(300)},
        // Help flags only match whole and by case.
        {{"MyVM", "-H", "--help=1", "help"}, "MyVM", false, seconds(300)},
        {{"MyVM", "--wait"}, "MyVM", true, seconds(300)},
        {{"--wait", "MyVM", "extra"}, "MyVM", true, seconds(300)},
        {{"MyVM", "--wait", "--timeout", "90s"}, "MyVM", true, seconds(90)},
        // --timeout alone bounds nothing, but is still read; the last wins;
        // at the end without a value it is ignored.
        {{"MyVM", "--timeout", "2m"}, "MyVM", false, seconds(120)},
        {{"MyVM", "--wait", "--timeout", "2m", "--timeout", "1h"}, "MyVM", true, seconds(3600)},
        {{"MyVM", "--wait", "--timeout"}, "MyVM", true, seconds(300)},
        // Options match whole and by case.
        {{"MyVM", "--WAIT", "--wait=1"}, "MyVM", false, seconds(300)},
    };
    for (const auto& c : cases) {
        const auto parsed = parseStart(c.args);
        ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed->name, c.name) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed->wait.enabled, c.wait) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed->wait.timeout, c.timeout) << ::testing::PrintToString(c.args);
    }

    // Each of these lacks a name. "--timeout 5m" shows that the value never becomes the name. With
    // "--timeout x", the missing name is reported before the bad value, together with the help
    // page.
    for (const Args& args : {Args{}, Args{"--wait"}, Args{"--timeout", "5m"}, Args{"--wait", "--timeout", "x"}}) {
        const auto missing = parseStart(args);
        ASSERT_FALSE(missing) << ::testing::PrintToString(args);
        EXPECT_TRUE(missing.error().showHelp);
        EXPECT_EQ(missing.error().error.text(), "missing service name");
    }
    // The value is named, and the value of --timeout is never the name.
    for (const Args& args : {Args{"MyVM", "--wait", "--timeout", "soon"}, Args{"--timeout", "soon", "MyVM"}}) {
        const auto bad = parseStart(args);
        ASSERT_FALSE(bad) << ::testing::PrintToString(args);
        EXPECT_FALSE(bad.error().showHelp);
        EXPECT_EQ(bad.error().message, "Invalid --timeout value 'soon': use a duration like 90s, 2m or 1h");
        EXPECT_EQ(bad.error().error.text(), "invalid timeout: soon");
    }
}

// create and upgrade read --wait and --timeout mixed with their other options, in any order.
TEST(ParseServiceCreateAndUpgrade, ReadWaitOptionsLikeTheirOthers) {
    using std::chrono::seconds;
    const auto create = parseServiceCreate({"--wait", "-n", "X", "--timeout", "90s", "-c", "2"});
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->wait.enabled);
    EXPECT_EQ(create->wait.timeout, seconds(90));
    EXPECT_EQ(create->config.vcpu, 2);
    // A value is the next argument whatever it looks like, --wait included;
    // --wait at the very end still counts.
    const auto named = parseServiceCreate({"--name", "--wait", "--cpu", "2", "--wait"});
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "--wait");
    EXPECT_TRUE(named->wait.enabled);
    // Without --wait, waiting stays off.
    EXPECT_FALSE(parseServiceCreate({"-n", "X"})->wait.enabled);

    const auto upgrade = parseServiceUpgrade("MyVM", {"--cpu", "4", "--wait", "--timeout", "2m"});
    ASSERT_TRUE(upgrade);
    EXPECT_TRUE(upgrade->wait.enabled);
    EXPECT_EQ(upgrade->wait.timeout, seconds(120));
    EXPECT_EQ(upgrade->vcpu, 4);

    // A bad timeout is a usage error, unless help was asked for.
    const auto bad = parseServiceUpgrade("MyVM", {"--wait", "--timeout", "5 min"});
    // Here --wait comes first and the timeout cannot be read, so the upgrade is refused and the
    // error text quotes the value.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().error.text(), "invalid timeout: 5 min");
    // "-h" after the bad timeout makes the parse succeed with showHelp set.
    EXPECT_TRUE(parseServiceUpgrade("MyVM", {"--timeout", "5 min", "-h"})->showHelp);
    // create refuses a bad timeout even without --wait.
    EXPECT_FALSE(parseServiceCreate({"-n", "X", "--timeout", "never"}));
}

// exec takes its first word as the name and joins the remaining words with one blank each, keeping
// any blanks inside a word. A "--" directly after the name is dropped.
TEST(ParseExec, NameThenTheCommandJoinedWithSingleBlanks) {
    struct Case {
        Args args;
        std::string name;
        std::string command;
    };
    // Joining "echo  two" and "  blanks" puts one blank between them, so with the second word's
    // own two leading blanks there are three.
    for (const auto& c : std::vector<Case>{
             {{"MyVM", "ls -la /tmp"}, "MyVM", "ls -la /tmp"},
             {{"MyVM", "ls", "-la", "/tmp"}, "MyVM", "ls -la /tmp"},
             {{"MyVM", "echo  two", "  blanks"}, "MyVM", "echo  two   blanks"},
             {{"MyVM", ""}, "MyVM", ""},
             // A help flag after the name is part of the command.
             {{"MyVM", "--help"}, "MyVM", "--help"},
             // "--" right after the name is not sent; anywhere else it is.
             {{"MyVM", "--", "ls", "-v", "--json"}, "MyVM", "ls -v --json"},
             {{"MyVM", "--", "--"}, "MyVM", "--"},
             {{"MyVM", "--", ""}, "MyVM", ""},
             {{"MyVM", "ls", "--", "-h"}, "MyVM", "ls -- -h"},
             {{"--", "ls"}, "--", "ls"},
         }) {
        const auto parsed = parseExec(c.args);
        ASSERT_TRUE(parsed) << c.command;
        EXPECT_EQ(parsed->name, c.name);
        EXPECT_EQ(parsed->command, c.command);
    }
    // A lone help flag still lacks the command, and so does a name with
    // only "--" after it.
    for (const auto& args : std::vector<Args>{{}, {"MyVM"}, {"MyVM", "--"}, {"-h"}, {"--help"}, {"-h", "--"}}) {
        const auto missing = parseExec(args);
        ASSERT_FALSE(missing) << ::testing::PrintToString(args);
        EXPECT_TRUE(missing.error().showHelp);
        // helpAsked stays false while showHelp is set, so the page is shown as for any missing
        // argument.
        EXPECT_FALSE(missing.error().helpAsked);
        EXPECT_EQ(missing.error().message, "");
        EXPECT_EQ(missing.error().error.text(), "missing arguments");
    }
}

// auth with no word logs in. status and logout may be followed by other words. Any other word is
// refused, including "login", a capitalised "Status" and the empty word.
TEST(ParseAuth, SubcommandsAndUnknownWords) {
    const struct {
        Args args;
        AuthAction want;
    } known[] = {
        {{}, AuthAction::Login},
        {{"status"}, AuthAction::Status},
        {{"status", "extra"}, AuthAction::Status},
        {{"logout"}, AuthAction::Logout},
    };
    // Each known case parses, so its action is read straight from the result.
    for (const auto& c : known) EXPECT_EQ(parseAuth(c.args)->action, c.want) << ::testing::PrintToString(c.args);
    for (const std::string word : {"login", "Status", ""}) {
        const auto parsed = parseAuth({word});
        ASSERT_FALSE(parsed) << word;
        EXPECT_EQ(parsed.error().message, "Unknown auth subcommand: " + word);
        EXPECT_EQ(parsed.error().error.text(), "unknown subcommand: " + word);
    }
}

// Whether the words ask the command of that name for its help page, and
// for nothing else.
bool asksForHelp(const std::string& command, const Args& args) {
    // A help request comes back as a refused parse with helpAsked set. A successful parse, or a
    // refusal for another reason, both count as no help.
    const auto asked = [](const auto& parsed) { return !parsed && parsed.error().helpAsked; };
    if (command == "start") return asked(parseStart(args));
    if (command == "delete") return asked(parseDelete(args));
    if (command == "auth") return asked(parseAuth(args));
    if (command == "credit") return asked(parseCredit(args));
    if (command == "domain") return asked(parseDomain(args));
    if (command == "exec") return asked(parseExec(args));
    // A command name missing from the list above fails the test instead of quietly counting as no
    // help.
    ADD_FAILURE() << "no parse for " << command;
    return false;
}

// Commands that change something answer a help flag anywhere among their words. Commands that only
// read, such as auth status, credit history and domain list, do not. A wrongly cased "--HELP" is
// never a help flag.
TEST(HelpFlag, AnywhereAmongTheWordsOfACommandThatChangesSomething) {
    const struct {
        std::string command;
        Args args;
        bool help;
    } cases[] = {
        {"start", {"MyVM", "-h"}, true},
        {"start", {"MyVM", "--wait", "extra", "--help"}, true},
        // Help wins over a missing name and over a bad timeout.
        {"start", {"--wait", "-h"}, true},
        {"start", {"--timeout", "never", "MyVM", "-h"}, true},
        // The value of --timeout is never a help flag.
        {"start", {"MyVM", "--timeout", "-h"}, false},
        {"start", {"MyVM", "-H", "--help=1"}, false},
        {"delete", {"MyVM", "-h"}, true},
        {"delete", {"MyVM", "extra", "--help"}, true},
        {"delete", {"MyVM", "--HELP"}, false},
        {"auth", {"logout", "-h"}, true},
        {"auth", {"logout", "extra", "--help"}, true},
        {"auth", {"logout"}, false},
        // Reading commands keep ignoring what follows them.
        {"auth", {"status", "-h"}, false},
        {"credit", {"add", "-h"}, true},
        {"credit", {"add", "100", "--help"}, true},
        {"credit", {"add", "-h", "100"}, true},
        // A bare number is a top-up too.
        {"credit", {"100", "-h"}, true},
        {"credit", {"-5", "--help"}, true},
        {"credit", {"history", "-h"}, false},
        {"credit", {"abc", "-h"}, false},
        {"domain", {"enable", "-h"}, true},
        {"domain", {"enable", "MyVM", "--help"}, true},
        {"domain", {"add", "MyVM", "-h"}, true},
        {"domain", {"add", "MyVM", "app.example.com", "-h"}, true},
        {"domain", {"verify", "--help", "app.example.com"}, true},
        {"domain", {"remove", "app.example.com", "-h"}, true},
        {"domain", {"rm", "app.example.com", "--help"}, true},
        {"domain", {"list", "MyVM", "-h"}, false},
        {"domain", {"ls", "-h"}, false},
        {"domain", {"help", "-h"}, false},
        // exec: only in place of the name, and only with more words after it;
        // after the name every word belongs to the remote command.
        {"exec", {"-h", "MyVM", "ls"}, true},
        {"exec", {"--help", "ls"}, true},
        {"exec", {"MyVM", "-h"}, false},
        {"exec", {"MyVM", "ls", "--help"}, false},
        {"exec", {"MyVM", "--", "-h"}, false},
        {"exec", {"--help"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asksForHelp(c.command, c.args), c.help) << c.command << " " << ::testing::PrintToString(c.args);
    }
}

// Where help is not taken, the flag is an ordinary word. "-y" after the delete name is ignored,
// and "domain ls -h" takes "-h" as the service name.
TEST(HelpFlag, WordsThatAreNotHelpStillParseAsBefore) {
    EXPECT_EQ(parseDelete({"MyVM", "-y"})->name, "MyVM");
    EXPECT_EQ(parseDelete({}).error().error.text(), "missing service name");
    EXPECT_EQ(parseAuth({"status", "-h"})->action, AuthAction::Status);
    EXPECT_EQ(parseCredit({"history", "--help"})->action, CreditAction::History);
    EXPECT_EQ(std::get<DomainListOptions>(*parseDomain({"list", "MyVM", "-h"})).vpsName, "MyVM");
    EXPECT_EQ(std::get<DomainListOptions>(*parseDomain({"ls", "-h"})).vpsName, "-h");
    // "-h" taken as the timeout value is a bad duration, not a help request.
    EXPECT_EQ(parseStart({"MyVM", "--timeout", "-h"}).error().error.text(), "invalid timeout: -h");
}

// Long options may carry their value after "=", and the split happens at the first "=" only.
TEST(ParseOptions, LongOptionValueJoinedByEquals) {
    const struct {
        Args args;
        std::string name;
        std::int64_t vcpu;
    } cases[] = {
        {{"--name=MyVM"}, "MyVM", 1},
        {{"--name=MyVM", "--cpu=4"}, "MyVM", 4},
        // Only the first "=" splits.
        {{"--name=a=b"}, "a=b", 1},
        {{"--name", "X", "--name=--cpu=4"}, "--cpu=4", 1},
        // A joined value is the whole value: the next argument is a word.
        {{"-n", "X", "--cpu=", "4"}, "X", 1},
    };
    // In "--cpu= 4", the joined empty value is unreadable, so the count keeps its default of 1 and
    // "4" is a stray word.
    for (const auto& c : cases) {
        const auto parsed = parseServiceCreate(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        ASSERT_TRUE(parsed) << label;
        EXPECT_EQ(parsed->name, c.name) << label;
        EXPECT_EQ(parsed->config.vcpu, c.vcpu) << label;
    }
    // An empty joined value is a value, and no name.
    EXPECT_FALSE(parseServiceCreate({"--name="}));
}

// Each UnknownOption pairs the word as typed with the known option it is closest to, or with an
// empty string when none is close. The notes sit on the parse result beside its value or error.
TEST(ParseOptions, UnknownOptionsAreNotedWithTheOneMeant) {
    using Unknown = std::vector<UnknownOption>;
    const struct {
        Args args;
        Unknown want;
    } cases[] = {
        {{"--cpus", "4"}, {{"--cpus", "--cpu"}}},
        {{"--CPU", "4", "--strage", "20G"}, {{"--CPU", "--cpu"}, {"--strage", "--storage"}}},
        {{"--band", "40"}, {{"--band", "--bandwidth"}}},
        {{"--zzz", "--cpus=4"}, {{"--zzz", ""}, {"--cpus=4", "--cpu"}}},
        // Only long options take "=".
        {{"-c=4", "-x"}, {{"-c=4", ""}, {"-x", ""}}},
        // Values, words, a lone "-", the "--" mark, negative numbers and
        // help flags are not unknown options.
        {{"--cpu", "--ram", "word", "-", "--", "-5", "--help", "-h"}, {}},
    };
    // unknownOptions is read on the result itself, so it is there whether the parse succeeded or
    // not.
    for (const auto& c : cases) {
        const auto parsed = parsePrice(c.args);
        EXPECT_EQ(parsed.unknownOptions, c.want) << ::testing::PrintToString(c.args);
    }
    // A flag given a value is unknown too, and named by the flag it spells.
    EXPECT_EQ(parseStart({"MyVM", "--wait=1"}).unknownOptions, (Unknown{{"--wait=1", "--wait"}}));
    // A value is never one, whatever it looks like.
    const auto named = parseServiceCreate({"--name", "--foo"});
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "--foo");
    EXPECT_TRUE(named.unknownOptions.empty());
    // A subcommand's notes reach its family's answer, refused or not.
    EXPECT_EQ(parseService({"create", "--nmae", "X"}).unknownOptions, (Unknown{{"--nmae", "--name"}}));
    EXPECT_EQ(parseService({"upgrade", "web", "--cpus", "2"}).unknownOptions, (Unknown{{"--cpus", "--cpu"}}));
    // exec reads no options: the remote command's words are its own.
    EXPECT_TRUE(parseExec({"MyVM", "ls", "-o", "--colour"}).unknownOptions.empty());
    EXPECT_TRUE(parseExec({"MyVM", "--", "ls", "--zzz"}).unknownOptions.empty());
}

// A command that reads words by position notes every word that looks like
// an option, and still takes each word where it stands.
TEST(ParseOptions, PositionalCommandsNoteStrayOptions) {
    using Unknown = std::vector<UnknownOption>;
    // Positional commands with no option close to the typed word give an empty suggestion.
    const struct {
        Args args;
        Unknown want;
    } cases[] = {
        {{"status", "--all"}, {{"--all", ""}}},
        {{"logout", "--everywhere"}, {{"--everywhere", ""}}},
        {{"status"}, {}},
    };
    // Labels with the first word, and every case has one.
    for (const auto& c : cases) EXPECT_EQ(parseAuth(c.args).unknownOptions, c.want) << c.args.front();

    // info, credit and delete take their words by position, and any word after them that looks
    // like an option is noted without a suggestion.
    EXPECT_EQ(parseService({"info", "web", "--full"}).unknownOptions, (Unknown{{"--full", ""}}));
    EXPECT_EQ(parseCredit({"add", "100", "--now"}).unknownOptions, (Unknown{{"--now", ""}}));
    EXPECT_EQ(parseCredit({"100", "-f"}).unknownOptions, (Unknown{{"-f", ""}}));
    EXPECT_EQ(parseDelete({"web", "--force"}).unknownOptions, (Unknown{{"--force", ""}}));
    // The word is still the domain, as it always was; the warning says why
    // the service will not know it.
    const auto verify = parseDomain({"verify", "--force", "shop.example.com"});
    ASSERT_TRUE(verify);
    EXPECT_EQ(std::get<DomainVerifyOptions>(*verify).domain, "--force");
    EXPECT_EQ(verify.unknownOptions, (Unknown{{"--force", ""}}));
    // add and remove read no option close to "--dry", so the note suggests nothing.
    for (const std::string sub : {"add", "remove"}) {
        EXPECT_EQ(parseDomain({sub, "web", "x.example.com", "--dry"}).unknownOptions, (Unknown{{"--dry", ""}})) << sub;
    }
    // enable reads --dry-run, so that is the option meant.
    EXPECT_EQ(parseDomain({"enable", "web", "x.example.com", "--dry"}).unknownOptions,
              (Unknown{{"--dry", "--dry-run"}}));
    // Negative numbers, "-" and plain words are no options.
    EXPECT_TRUE(parseDomain({"add", "web", "-", "-5"}).unknownOptions.empty());
}

// What a paying command's parse made of its words: whether it only shows
// the request, and the word it read by position (the name or the amount).
struct DryRunRead {
    // This is the dryRun flag the parse set, which says whether the command only shows its request
    // instead of sending it.
    bool dryRun = false;
    // Holds the service name for service and domain enable, and the amount for credit.
    std::string positional;
    // The notes are copied out so that the checks can compare them with the expected list.
    std::vector<UnknownOption> unknown;
};

// Runs the parse for the named family and keeps only what the dry-run checks need. It returns
// nullopt when the parse is refused, or when the chosen subcommand has no dryRun member. Any
// command other than credit and domain goes to the service parse.
std::optional<DryRunRead> dryRunRead(const std::string& command, const Args& args) {
    if (command == "credit") {
        const auto parsed = parseCredit(args);
        if (!parsed) return std::nullopt;
        return DryRunRead{parsed->dryRun, parsed->amount, parsed.unknownOptions};
    }
    if (command == "domain") {
        const auto parsed = parseDomain(args);
        if (!parsed) return std::nullopt;
        // std::get throws bad_variant_access if the domain words chose another subcommand, so only
        // enable words belong in the domain cases.
        const auto& enable = std::get<DomainEnableOptions>(*parsed);
        return DryRunRead{enable.dryRun, enable.vpsName, parsed.unknownOptions};
    }
    const auto parsed = parseService(args);
    if (!parsed) return std::nullopt;
    return std::visit(
        [&](const auto& o) -> std::optional<DryRunRead> {
            // The requires-expression is checked at compile time for each alternative of the
            // variant, so only options types with a dryRun member build this branch. Those types
            // must also have a name member for it to compile.
            if constexpr (requires { o.dryRun; }) {
                return DryRunRead{o.dryRun, o.name, parsed.unknownOptions};
            } else {
                return std::nullopt;  // a subcommand that pays for nothing
            }
        },
        *parsed);
}

// A true dryRun must leave the positional word as it would be without the flag, and the flag
// itself is never noted as unknown.
TEST(ParseDryRun, EveryPayingCommandTakesTheFlagAndReadsItsWordsAsWithout) {
    using Unknown = std::vector<UnknownOption>;
    const struct {
        std::string command;
        Args args;
        bool dryRun;
        std::string positional;
        Unknown unknown = {};
    } cases[] = {
        {"service", {"create", "--dry-run", "-n", "X"}, true, "X"},
        {"service", {"create", "-n", "X"}, false, "X"},
        // A value is the next argument whatever it looks like.
        {"service", {"create", "--name", "--dry-run"}, false, "--dry-run"},
        {"service", {"upgrade", "web", "--cpu", "4", "--dry-run"}, true, "web"},
        {"service", {"upgrade", "web", "--cpu", "4"}, false, "web"},
        {"service", {"extend", "web", "--dry-run", "-m", "3"}, true, "web"},
        {"service", {"extend", "web"}, false, "web"},
        // The commands that read words by position take the flag anywhere
        // after their word and warn about it nowhere.
        {"credit", {"add", "--dry-run", "100"}, true, "100"},
        {"credit", {"add", "100", "--dry-run"}, true, "100"},
        {"credit", {"add", "100"}, false, "100"},
        {"credit", {"100", "--dry-run"}, true, "100"},
        {"credit", {"add", "abc", "--dry-run", "7"}, true, "abc"},
        {"domain", {"enable", "--dry-run", "web"}, true, "web"},
        {"domain", {"enable", "web", "--dry-run"}, true, "web"},
        {"domain", {"enable", "web"}, false, "web"},
        // A flag given a value is no flag: noted, and named by the flag it spells.
        {"credit", {"add", "100", "--dry-run=1"}, false, "100", {{"--dry-run=1", "--dry-run"}}},
        {"domain", {"enable", "web", "--dryrun"}, false, "web", {{"--dryrun", "--dry-run"}}},
        {"service", {"extend", "web", "--dry"}, false, "web", {{"--dry", "--dry-run"}}},
    };
    for (const auto& c : cases) {
        const std::string label = c.command + " " + ::testing::PrintToString(c.args);
        const auto read = dryRunRead(c.command, c.args);
        ASSERT_TRUE(read) << label;
        EXPECT_EQ(read->dryRun, c.dryRun) << label;
        EXPECT_EQ(read->positional, c.positional) << label;
        EXPECT_EQ(read->unknown, c.unknown) << label;
    }
}

// --dry-run never fills a positional slot, so credit add and domain enable with only the flag are
// refused with their usage lines.
TEST(ParseDryRun, TheFlagIsNoNameOrAmountAndNoHelp) {
    const auto noAmount = parseCredit({"add", "--dry-run"});
    ASSERT_FALSE(noAmount);
    EXPECT_EQ(noAmount.error().message, "Usage: korvel credit add <amount>");
    const auto noName = parseDomain({"enable", "--dry-run"});
    ASSERT_FALSE(noName);
    EXPECT_EQ(noName.error().message, "Usage: korvel domain enable <vps-name>");
    // A help flag still wins: the help, never the request.
    EXPECT_TRUE(parseCredit({"add", "100", "--dry-run", "-h"}).error().helpAsked);
    EXPECT_TRUE(parseDomain({"enable", "web", "--dry-run", "--help"}).error().helpAsked);
    // create reports help through showHelp on a successful parse. credit and domain instead refuse
    // with helpAsked.
    EXPECT_TRUE(parseServiceCreate({"--dry-run", "-h"})->showHelp);
}

// --max-spend takes whole rupiah above 0 on every command that orders or
// pays, joined or not; anything else is refused by name.
TEST(ParseMaxSpend, WholeRupiahAboveZero) {
    // Each case runs through the service family, and an empty limit means the parse must be
    // refused.
    const struct {
        Args args;
        std::optional<std::int64_t> limit;  // nullopt: refused
    } cases[] = {
        {{"create", "--name", "x", "--max-spend", "500000"}, 500000},
        {{"create", "--name", "x", "--max-spend=1"}, 1},
        {{"upgrade", "web", "--cpu", "2", "--max-spend", "250000"}, 250000},
        {{"extend", "web", "--max-spend", "90000"}, 90000},
        {{"create", "--name", "x", "--max-spend", "0"}, std::nullopt},
        {{"create", "--name", "x", "--max-spend", "-5"}, std::nullopt},
        {{"create", "--name", "x", "--max-spend", "500K"}, std::nullopt},
        {{"extend", "web", "--max-spend", "99999999999999999999"}, std::nullopt},
    };
    // 0 and -5 are not above zero, "500K" is not a whole number, and the long number does not fit,
    // so each of these is refused.
    for (const auto& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        const auto parsed = parseService(c.args);
        if (!c.limit) {
            ASSERT_FALSE(parsed) << label;
            // The red line only has to mention the option; its exact wording is not fixed here.
            EXPECT_NE(parsed.error().message.find("--max-spend"), std::string::npos) << label;
            continue;
        }
        ASSERT_TRUE(parsed) << label;
        // Alternatives with a maxSpend member give its value and the others give nullopt, chosen
        // at compile time.
        const auto limit = std::visit(
            [](const auto& options) -> std::optional<std::int64_t> {
                if constexpr (requires { options.maxSpend; }) return options.maxSpend;
                return std::nullopt;
            },
            *parsed);
        EXPECT_EQ(limit, c.limit) << label;
    }
    // Without the option, create carries no limit.
    const auto plain = parseService({"create", "--name", "x"});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::get<ServiceCreateOptions>(*plain).maxSpend);
}

// closestWord ignores case and takes near misses, such as a dropped letter or two swapped letters,
// as well as prefixes. "serv" gives "service" even though "services" also starts with it. An empty
// word or a single letter gives nothing, though "l" begins "ls".
TEST(ClosestWord, NearMissesAndPrefixesOnly) {
    const std::vector<std::string_view> commands{"auth", "service", "services", "shell", "start", "stop", "ls"};
    const struct {
        std::string_view typed;
        std::string_view want;
    } cases[] = {
        {"servce", "service"},
        {"Service", "service"},
        {"serv", "service"},
        {"stat", "start"},
        {"sotp", "stop"},
        {"auht", "auth"},
        // Too far, or too short to guess from.
        {"foo", ""},
        {"zzzzzz", ""},
        {"", ""},
        {"l", ""},
        {"s", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(closestWord(c.typed, commands), c.want) << c.typed;
}

// parseGlobalFlags removes the options it reads from the words and returns the rest. A "--"
// directly after exec's VPS name ends the scan, so everything after it is left for the remote
// command.
TEST(ParseGlobalFlags, DashDashAfterExecsNameLeavesTheRestToTheRemoteCommand) {
    const struct {
        Args args;
        Args rest;
        // In these cases -v sets verbose, -q quiet, -y yes, and --json sets JSON output.
        bool json, quiet, yes, verbose;
    } cases[] = {
        {{"exec", "MyVM", "--", "ls", "-v", "-q", "--json", "-y"},
         {"exec", "MyVM", "--", "ls", "-v", "-q", "--json", "-y"}, false, false, false, false},
        // Options before the "--" are still korvel's.
        {{"-v", "exec", "--json", "MyVM", "--", "ls", "-q"}, {"exec", "MyVM", "--", "ls", "-q"}, true, false, false,
         true},
        {{"exec", "MyVM", "--"}, {"exec", "MyVM", "--"}, false, false, false, false},
        // Anywhere else "--" is an ordinary word and the scan goes on.
        {{"exec", "MyVM", "ls", "--", "-v"}, {"exec", "MyVM", "ls", "--"}, false, false, false, true},
        {{"exec", "--", "ls", "-q"}, {"exec", "--", "ls"}, false, true, false, false},
        {{"shell", "MyVM", "--", "-y"}, {"shell", "MyVM", "--"}, false, false, true, false},
        {{"help", "exec", "--", "-v"}, {"help", "exec", "--"}, false, false, false, true},
    };
    // Each case gets a fresh GlobalOptions, so flags set by one case cannot leak into the next.
    for (const auto& c : cases) {
        GlobalOptions options;
        EXPECT_EQ(parseGlobalFlags(c.args, options), c.rest) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.jsonOutput, c.json) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.quietOutput, c.quiet) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.assumeYes, c.yes) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.verboseOutput, c.verbose) << ::testing::PrintToString(c.args);
    }
}

// --color and --no-input stand before or after the command words, never
// among exec's remote words after its VPS name; --color takes the next word
// whatever it looks like, and is left unread without one.
TEST(ParseGlobalFlags, OutputAnywhereButAmongExecsRemoteWords) {
    // -o and --output keep the next word, or the joined value, as outputWord without judging it.
    // They are taken before exec's VPS name and left as remote words after it.
    const struct {
        Args args;
        Args rest;
        std::optional<std::string> output;
    } cases[] = {
        {{"-o", "json", "service", "list"}, {"service", "list"}, "json"},
        {{"service", "list", "--output", "yaml"}, {"service", "list"}, "yaml"},
        {{"credit", "--output=tsv"}, {"credit"}, "tsv"},
        {{"exec", "-o", "json", "vm", "ls"}, {"exec", "vm", "ls"}, "json"},
        {{"exec", "vm", "ls", "-o", "json"}, {"exec", "vm", "ls", "-o", "json"}, std::nullopt},
    };
    for (const auto& c : cases) {
        GlobalOptions options;
        EXPECT_EQ(parseGlobalFlags(c.args, options), c.rest) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.outputWord, c.output) << ::testing::PrintToString(c.args);
    }
}

// --json is still read after exec's name: "exec vm --color --json" drops --json and sets it, but
// leaves --color as a remote word. --color and --no-input stop being read there. A trailing
// --color elsewhere is removed without setting a word.
TEST(ParseGlobalFlags, ColorAndNoInputAnywhereButAmongExecsRemoteWords) {
    const struct {
        Args args;
        Args rest;
        std::optional<std::string> color;
        bool noInput;
        bool json = false;
    } cases[] = {
        {{"--color", "never", "service", "list"}, {"service", "list"}, "never", false},
        {{"service", "list", "--color", "auto", "--no-input"}, {"service", "list"}, "auto", true},
        {{"--no-input", "delete", "vm"}, {"delete", "vm"}, std::nullopt, true},
        // Judged later, with KORVEL_COLOR: the scan only keeps the word.
        {{"version", "--color", "purple"}, {"version"}, "purple", false},
        {{"--color", "--json", "version"}, {"version"}, "--json", false},
        {{"--color", "never", "--color", "always", "price"}, {"price"}, "always", false},
        {{"service", "list", "--color"}, {"service", "list"}, std::nullopt, false},
        {{"help", "exec", "--color", "never"}, {"help", "exec"}, "never", false},
        // exec: read up to the VPS name, then the words are the command's.
        {{"exec", "--color", "never", "vm", "ls"}, {"exec", "vm", "ls"}, "never", false},
        {{"--no-input", "exec", "vm", "ls", "--color", "never"}, {"exec", "vm", "ls", "--color", "never"},
         std::nullopt, true},
        {{"exec", "vm", "--no-input", "ls"}, {"exec", "vm", "--no-input", "ls"}, std::nullopt, false},
        {{"exec", "vm", "--color", "--json"}, {"exec", "vm", "--color"}, std::nullopt, false, true},
        {{"exec", "vm", "--", "--color", "never"}, {"exec", "vm", "--", "--color", "never"}, std::nullopt, false},
        // Joined to its value as every option may be; a flag takes no value.
        {{"--color=never", "price"}, {"price"}, "never", false},
        {{"--color=", "price"}, {"price"}, "", false},
        {{"exec", "vm", "--color=never"}, {"exec", "vm", "--color=never"}, std::nullopt, false},
        {{"--json=yes", "price"}, {"--json=yes", "price"}, std::nullopt, false},
    };
    // Each case gets a fresh GlobalOptions. An empty optional means --color was absent or had no
    // word, while "--color=" keeps an empty word.
    for (const auto& c : cases) {
        GlobalOptions options;
        EXPECT_EQ(parseGlobalFlags(c.args, options), c.rest) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.colorWord, c.color) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.noInput, c.noInput) << ::testing::PrintToString(c.args);
        EXPECT_EQ(options.jsonOutput, c.json) << ::testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace korvel::cli

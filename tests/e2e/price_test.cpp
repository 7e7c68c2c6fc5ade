/*
 * Runs the built binary's price command with many argument lists and compares standard output,
 * standard error and exit status byte for byte, colour codes included. The price list and help are
 * literal strings. Expected calculations are built by Calculation::text from per-row quantity and
 * cost strings whose defaults are the starter configuration, so each case names only the rows it
 * changes. expectOutput checks a successful run with an empty standard error; the tests that
 * expect a warning or an error check the three outputs themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.hpp"

using korvel::test::runKorvel;

namespace {

// Concatenates piece count times; a count of zero or less gives "".
std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The rule that separates the heading, the rows and the total in every calculation.
const std::string rule45 = repeat("─", 45) + "\n";

// The exact text printed when no option is given.
const std::string pricingList =
    "\n\033[1mKorvel VPS Pricing\033[0m\n" + repeat("─", 55) + "\n\n" +
    "\033[33mPay-as-you-go pricing based on resources:\033[0m\n\n"
    "  vCPU                      Rp 20.000/vCPU/month\n"
    "  RAM                       Rp 5.000/GB/month\n"
    "  Storage (SSD)             Rp 1.000/GB/month\n"
    "  Bandwidth                 20 Mbps included FREE\n"
    "                            +Rp 20.000 per additional 20 Mbps\n"
    "\n"
    "\033[33mExample Configurations:\033[0m\n\n"
    "  \033[36mStarter\033[0m (1 vCPU, 1GB RAM, 5GB, 20Mbps)\n"
    "    → \033[32mRp 30.000/month\033[0m\n\n"
    "  \033[36mBasic\033[0m (1 vCPU, 1GB RAM, 10GB, 20Mbps)\n"
    "    → \033[32mRp 35.000/month\033[0m\n\n"
    "  \033[36mStandard\033[0m (2 vCPU, 2GB RAM, 20GB, 40Mbps)\n"
    "    → \033[32mRp 90.000/month\033[0m\n\n"
    "  \033[36mPro\033[0m (4 vCPU, 4GB RAM, 50GB, 100Mbps)\n"
    "    → \033[32mRp 230.000/month\033[0m\n\n"
    "\033[33mCalculate your price:\033[0m\n"
    "  korvel price --cpu 2 --ram 2G --storage 20G --bandwidth 40\n\n"
    "\033[33mFormula:\033[0m\n"
    "  Price = (vCPU × 20K) + (RAM_GB × 5K) + (Storage_GB × 1K)\n"
    "        + Extra bandwidth: (Mbps - 20) / 20 × 20K\n"
    "\n";

// The exact help text, the same for every way of asking for it.
const std::string priceHelp =
    "\033[36mkorvel price\033[0m - Calculate VPS pricing\n"
    "\n"
    "\033[33mUSAGE:\033[0m\n"
    "    korvel price                    Show pricing table\n"
    "    korvel price [options]          Calculate price for specific config\n"
    "\n"
    "\033[33mOPTIONS:\033[0m\n"
    "    --cpu, -c <count>        Number of vCPUs (default: 1)\n"
    "    --ram, -r <size>         RAM size (e.g., 512M, 1G, 2G) (default: 512M)\n"
    "    --storage, -s <size>     Storage size (e.g., 10G, 20G) (default: 5G)\n"
    "    --bandwidth, -b <mbps>   Bandwidth in Mbps (default: 20)\n"
    "\n"
    "\033[33mPRICING:\033[0m\n"
    "    vCPU:       Rp 20.000/vCPU/month\n"
    "    RAM:        Rp 5.000/GB/month\n"
    "    Storage:    Rp 1.000/GB/month\n"
    "    Bandwidth:  20 Mbps included FREE\n"
    "                +Rp 20.000 per additional 20 Mbps\n"
    "\n"
    "\033[33mEXAMPLES:\033[0m\n"
    "    # Show pricing table\n"
    "    korvel price\n"
    "\n"
    "    # Calculate price for 2 vCPU, 2GB RAM, 20GB storage\n"
    "    korvel price --cpu 2 --ram 2G --storage 20G\n"
    "\n"
    "    # Calculate price with extra bandwidth (40 Mbps)\n"
    "    korvel price --cpu 2 --ram 2G --storage 20G --bandwidth 40\n"
    "\n"
    "    # Short form\n"
    "    korvel price -c 4 -r 4G -s 50G -b 100\n"
    "\n"
    "\033[33mPRICE FORMULA:\033[0m\n"
    "    Price = (vCPU × 20K) + (RAM_GB × 5K) + (Storage_GB × 1K)\n"
    "          + ((Bandwidth - 20) / 20) × 20K\n"
    "\n"
    "\033[33mEXAMPLE CONFIGS:\033[0m\n"
    "    Starter:  1 vCPU, 1GB RAM, 5GB    = Rp 30.000/month\n"
    "    Basic:    1 vCPU, 1GB RAM, 10GB   = Rp 35.000/month\n"
    "    Standard: 2 vCPU, 2GB RAM, 20GB   = Rp 70.000/month\n"
    "    Pro:      4 vCPU, 4GB RAM, 50GB   = Rp 150.000/month\n";

// The defaults, written out in full so the column layout itself is pinned.
const std::string defaultCalculation =
    "\n\033[1mVPS Price Calculation\033[0m\n" + rule45 +
    "  Resource               Quantity         Cost\n" + rule45 +
    "  vCPU                          1    Rp 20.000\n"
    "  RAM (GB)                      1     Rp 5.000\n"
    "  Storage (GB)                  5     Rp 5.000\n"
    "  Bandwidth (Mbps)     20 (20 free)         Rp 0\n" + rule45 +
    "  Total/month                     \033[32m\033[1m   Rp 30.000\033[0m\n"
    "\n";

// Right-aligns by adding spaces before the text; text already at or past width is returned whole,
// never cut. padLeft("Rp 5.000", 12) adds four spaces.
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Pads on the right; longer text is kept whole, as in padLeft.
std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

struct Row {
    std::string quantity;
    std::string cost;
};

// Two spaces, the label padded to 20, the quantity right-aligned in 10 and the cost in 12. The
// bandwidth quantity "20 (20 free)" has 12 characters, so it overflows its column and pushes the
// cost right: the label gets 4 spaces plus the separator, and "Rp 0" gets 8 spaces plus the
// separator, which matches defaultCalculation.
std::string row(const std::string& label, const Row& r) {
    return "  " + padRight(label, 20) + " " + padLeft(r.quantity, 10) + " " + padLeft(r.cost, 12) + "\n";
}

// Defaults are 1 vCPU, 1 GB RAM, 5 GB storage and 20 Mbps, totalling Rp 30.000. The total is never
// computed here, so a case that changes a cost must also give the new total.
struct Calculation {
    Row cpu{"1", "Rp 20.000"};
    Row ram{"1", "Rp 5.000"};
    Row storage{"5", "Rp 5.000"};
    Row bandwidth{"20 (20 free)", "Rp 0"};
    std::string total = "Rp 30.000";

    // Builds the same layout as defaultCalculation from the four rows, with the total
    // right-aligned in 12 inside the green bold codes.
    std::string text() const {
        return "\n\033[1mVPS Price Calculation\033[0m\n" + rule45 +
               "  Resource               Quantity         Cost\n" + rule45 + row("vCPU", cpu) + row("RAM (GB)", ram) +
               row("Storage (GB)", storage) + row("Bandwidth (Mbps)", bandwidth) + rule45 +
               "  Total/month                     \033[32m\033[1m" + padLeft(total, 12) + "\033[0m\n\n";
    }
};

// Each argument is shown in brackets, so an empty or spaced argument stays visible: "--cpu=" shows
// as " [--cpu=]".
void expectOutput(const std::vector<std::string>& args, const std::string& out) {
    std::string shown;
    for (const auto& arg : args) shown += " [" + arg + "]";
    const auto r = runKorvel(args);
    EXPECT_EQ(r.status, 0) << shown;
    EXPECT_EQ(r.err, "") << shown;
    EXPECT_EQ(r.out, out) << shown;
}

}  // namespace

// The alias and the global flags --json, -q, -v and -y, before or after the command, all leave the
// price list unchanged.
TEST(Price, WithoutArgumentsPrintsThePriceList) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"price"}, {"pricing"}, {"price", "--json"}, {"--json", "pricing"}, {"-q", "-v", "-y", "price"}}) {
        expectOutput(args, pricingList);
    }
}

// -h or --help as the first argument gives help even with options after it, unlike
// CalculatorCases, where a later --help is ignored.
TEST(Price, HelpAsFirstArgumentOrTopic) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"price", "-h"},
                                                                  {"price", "--help"},
                                                                  {"pricing", "-h"},
                                                                  {"price", "-h", "--cpu", "2"},
                                                                  {"help", "price"},
                                                                  {"help", "pricing"}}) {
        expectOutput(args, priceHelp);
    }
}

// A stray word, an option with no value and an unreadable value all leave every resource at its
// default.
TEST(Price, DefaultsPriceTheStarterConfiguration) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"price", "foo"}, {"price", "--cpu"}, {"price", "--cpu", "abc"}}) {
        expectOutput(args, defaultCalculation);
    }
}

// "--opt=value" is "--opt value"; the value is all after the first "=".
TEST(Price, ValueJoinedByEquals) {
    // --cpu=4 costs 4 × 20.000 = 80.000, so the total is 80.000 + 5.000 + 5.000 = 90.000. An empty
    // "--cpu=" keeps the default vCPU, and 2G of RAM makes 20.000 + 10.000 + 5.000 = 35.000.
    const struct {
        std::vector<std::string> args;
        Calculation want;
    } cases[] = {
        {{"--cpu=4"}, {.cpu = {"4", "Rp 80.000"}, .total = "Rp 90.000"}},
        {{"--cpu=4", "--ram=2G", "--storage=20G", "--bandwidth=40"},
         {{"4", "Rp 80.000"}, {"2", "Rp 10.000"}, {"20", "Rp 20.000"}, {"40 (20 free)", "Rp 20.000"}, "Rp 130.000"}},
        {{"--cpu=", "--ram", "2G"}, {.ram = {"2", "Rp 10.000"}, .total = "Rp 35.000"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"price"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expectOutput(args, c.want.text());
    }
}

// An option the price does not know is named on standard error, with the
// one meant when one is close, and the price is still shown as without it.
TEST(Price, UnknownOptionIsNamedAndThePriceStillShown) {
    // The run still succeeds with the default calculation, and one yellow warning line names the
    // option. --cpus and --CPU get a suggestion, --zzz gets none, and -c=4 is unknown as a whole.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"price", "--cpus", "4"}, "\033[33m! \033[0munknown option --cpus (did you mean --cpu?)\n"},
        {{"price", "--CPU", "4"}, "\033[33m! \033[0munknown option --CPU (did you mean --cpu?)\n"},
        {{"price", "--zzz"}, "\033[33m! \033[0munknown option --zzz\n"},
        // -c takes no "=": only long options do.
        {{"price", "-c=4"}, "\033[33m! \033[0munknown option -c=4\n"},
    };
    for (const auto& c : cases) {
        const auto r = runKorvel(c.args);
        // c.args[1] is the option being tried and serves as the failure label.
        EXPECT_EQ(r.status, 0) << c.args[1];
        EXPECT_EQ(r.out, defaultCalculation) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
    }
}

TEST(Price, CalculatorCases) {
    struct Case {
        std::vector<std::string> args;
        Calculation want;
    };
    const Case cases[] = {
        {{"--cpu", "2", "--ram", "2G", "--storage", "20G", "--bandwidth", "40"},
         {{"2", "Rp 40.000"}, {"2", "Rp 10.000"}, {"20", "Rp 20.000"}, {"40 (20 free)", "Rp 20.000"}, "Rp 90.000"}},
        {{"-c", "4", "-r", "4G", "-s", "50G", "-b", "100"},
         {{"4", "Rp 80.000"}, {"4", "Rp 20.000"}, {"50", "Rp 50.000"}, {"100 (20 free)", "Rp 80.000"}, "Rp 230.000"}},
        // "--help" after the first argument is an ignored word.
        {{"--cpu", "2", "--help"}, {.cpu = {"2", "Rp 40.000"}, .total = "Rp 50.000"}},
        // "--ram" is taken as the value of "--cpu", "2G" is then a stray word.
        {{"--cpu", "--ram", "2G"}, {}},
        {{"--cpu", "0"}, {}},
        {{"--cpu", "2.5"}, {.cpu = {"2", "Rp 40.000"}, .total = "Rp 50.000"}},
        // RAM rounds up to whole GB; a bare number is MB.
        {{"--ram", "1536M"}, {.ram = {"2", "Rp 10.000"}, .total = "Rp 35.000"}},
        {{"--ram", "512"}, {}},
        {{"--ram", "2 GB"}, {.ram = {"2", "Rp 10.000"}, .total = "Rp 35.000"}},
        {{"--ram", "1.5G"}, {}},
        // Storage is MB truncated to GB: a bare 20 is 0 GB and gets the default.
        {{"--storage", "20"}, {}},
        {{"--storage", "500M"}, {}},
        {{"--storage", "20G"}, {.storage = {"20", "Rp 20.000"}, .total = "Rp 45.000"}},
        {{"--storage", "1536M"}, {.storage = {"1", "Rp 1.000"}, .total = "Rp 26.000"}},
        // Only complete 20 Mbps steps above 20 are charged.
        {{"--bandwidth", "39"}, {.bandwidth = {"39 (20 free)", "Rp 0"}}},
        {{"--bandwidth", "40"}, {.bandwidth = {"40 (20 free)", "Rp 20.000"}, .total = "Rp 50.000"}},
        {{"--bandwidth", "59"}, {.bandwidth = {"59 (20 free)", "Rp 20.000"}, .total = "Rp 50.000"}},
        {{"--bandwidth", "60"}, {.bandwidth = {"60 (20 free)", "Rp 40.000"}, .total = "Rp 70.000"}},
        {{"--bandwidth", "100"}, {.bandwidth = {"100 (20 free)", "Rp 80.000"}, .total = "Rp 110.000"}},
        {{"--bandwidth", "1G"}, {.bandwidth = {"1 (20 free)", "Rp 0"}}},
        // A later value replaces an earlier one, but an unreadable count keeps it.
        {{"--cpu", "3", "--cpu", "5"}, {.cpu = {"5", "Rp 100.000"}, .total = "Rp 110.000"}},
        {{"--cpu", "3", "-c", "abc"}, {.cpu = {"3", "Rp 60.000"}, .total = "Rp 70.000"}},
        {{"-b", "60", "--bandwidth", "x"}, {.bandwidth = {"60 (20 free)", "Rp 40.000"}, .total = "Rp 70.000"}},
        {{"--ram", "4G", "--ram", "abc"}, {}},
        {{"--storage", "20G", "-s", "10G"}, {.storage = {"10", "Rp 10.000"}, .total = "Rp 35.000"}},
        // Outside the 64-bit range a number is unreadable.
        {{"--cpu", "9223372036854775808"}, {}},
        {{"--ram", "9223372036854775808G"}, {}},
        // The largest costs that still fit are shown whole.
        {{"--cpu", "461168601842738"},
         {.cpu = {"461168601842738", "Rp 9.223.372.036.854.760.000"}, .total = "Rp 9.223.372.036.854.770.000"}},
        // Invalid UTF-8 is unreadable as a number and ends a size's number.
        {{"--cpu", "\xff\xfe"}, {}},
        {{"--ram", "2\xffG"}, {}},
        {{"\xff", "--cpu", "2"}, {.cpu = {"2", "Rp 40.000"}, .total = "Rp 50.000"}},
    };
    // Each case is prefixed with "price" and compared as a whole rendered calculation.
    for (const auto& c : cases) {
        std::vector<std::string> args{"price"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expectOutput(args, c.want.text());
    }
}

// A negative count or size has no price: it is refused naming the option,
// wherever it stands, and nothing is priced.
TEST(Price, NegativeValuesAreRefusedNamingTheOption) {
    // The run fails with status 1 and an empty standard output. Standard error has a red Error
    // line and a plain repeat, both naming the long option even when -c or -s was typed. The first
    // negative value wins over a later valid one.
    const struct {
        std::vector<std::string> args;
        std::string option, typed;
    } cases[] = {
        {{"--cpu", "-2"}, "--cpu", "-2"},
        {{"-c", "-9223372036854775808"}, "--cpu", "-9223372036854775808"},
        {{"--ram", "-1G"}, "--ram", "-1G"},
        // Less than a GB below zero is still below zero, not the default.
        {{"-s", "-512M"}, "--storage", "-512M"},
        {{"--bandwidth", "-5"}, "--bandwidth", "-5"},
        {{"--cpu", "-1", "--cpu", "2"}, "--cpu", "-1"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"price"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = runKorvel(args);
        EXPECT_EQ(r.out, "") << c.typed;
        EXPECT_EQ(r.err, "\033[31mError: \033[0mInvalid " + c.option + " value '" + c.typed +
                             "': must not be negative\ninvalid " + c.option + " value: " + c.typed + "\n");
        EXPECT_EQ(r.status, 1) << c.typed;
    }
}

// A value whose cost or total does not fit in 64 bits stops the
// calculation with an error naming it, instead of a wrapped total.
TEST(Price, TooLargeToPriceIsAnErrorNamingTheValue) {
    // Standard error holds just the message and a newline, with no colour prefix. With
    // 461168601842738 vCPU and 20G of storage each cost fits, but 9.223.372.036.854.760.000 +
    // 5.000 + 20.000 is past the 64-bit maximum of 9.223.372.036.854.775.807, so the total is
    // refused. With the default 5G of storage the total is 770.000 and fits.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--cpu", "9223372036854775807"}, "too large to price: 9223372036854775807 vCPU"},
        {{"--bandwidth", "9223372036854775807"}, "too large to price: 9223372036854775807 Mbps of bandwidth"},
        {{"--storage", "9223372036854775807G"}, "size too large: 9223372036854775807G"},
        {{"--ram", "9007199254740992G"}, "size too large: 9007199254740992G"},
        {{"--ram", "9223372036854775807"}, "too large to price: 9223372036854775807 MB of RAM"},
        {{"--storage", "9007199254740991G", "--cpu", "10808639105690"},
         "too large to price: the monthly total of 10808639105690 vCPU, 512 MB of RAM, 9007199254740991 GB of storage "
         "and 20 Mbps"},
        {{"--cpu", "461168601842738", "--storage", "20G"},
         "too large to price: the monthly total of 461168601842738 vCPU, 512 MB of RAM, 20 GB of storage and 20 Mbps"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"price"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Like the negative cases, the run must fail with status 1 and print nothing on standard
        // output.
        const auto r = runKorvel(args);
        EXPECT_EQ(r.out, "") << c.error;
        // Said once: the error names the value, and a red line would repeat it.
        EXPECT_EQ(r.err, c.error + "\n");
        EXPECT_EQ(r.status, 1) << c.error;
    }
}

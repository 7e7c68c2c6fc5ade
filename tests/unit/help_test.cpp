/*
 * Checks three service subcommand help pages byte for byte against their full expected text, color
 * codes included. heading builds a yellow section title line. rendered calls a page function and
 * renders its HelpPage in the colored form the expected text needs. Any change to spacing, wording
 * or color in a page therefore fails its test.
 */
#include <gtest/gtest.h>

#include <string>

#include "ansi.hpp"
#include "cli/help.hpp"
#include "cli/commands/service/service.hpp"

using namespace korvel;

namespace {

using namespace korvel::test::ansi;

// Section titles are yellow, followed by a reset and a newline. The blank line that separates
// sections is written separately in each expected text.
std::string heading(const std::string& name) { return kYellow + name + kReset + "\n"; }

// Takes a pointer to a function returning a HelpPage, so each test passes the page function
// itself. The true argument must give the colored output, because every expected text contains
// kCyan and kYellow codes.
std::string rendered(cli::HelpPage (*page)()) {
    return cli::renderHelp(page(), true);
}

}  // namespace

// After a four-blank indent, each option's flag text is padded to 25 columns. For example,
// "--name, -n <name>" is 17 characters followed by 8 blanks, and "--bandwidth, -b <mbps>" is 22
// followed by 3. Every description therefore starts in the same column. The PRICING note puts a
// cyan command name in the middle of a line, and IMAGES pads each name to 17 columns.
TEST(ServiceSubcommandHelp, CreateText) {
    const std::string expected =
        kCyan + "korvel service create" + kReset + " - Create new VPS\n"
        "\n" +
        heading("USAGE:") +
        "    korvel service create [options]\n"
        "\n" +
        heading("OPTIONS:") +
        "    --name, -n <name>        Service name (required)\n"
        "    --cpu, -c <count>        Number of vCPUs (default: 1)\n"
        "    --ram, -r <size>         RAM size, e.g., 512M, 1G (default: 512M)\n"
        "    --storage, -s <size>     Storage size, e.g., 5G, 10G (default: 5G)\n"
        "    --bandwidth, -b <mbps>   Bandwidth in Mbps (default: 20)\n"
        "    --image, -i <name>       OS image (default: ubuntu)\n"
        "    --region <region>        Region (default: ID-BANTEN-02)\n"
        "    --wait                   Wait until the VPS is RUNNING\n"
        "    --timeout <duration>     Stop waiting after this long, e.g., 90s, 2m (default: 5m)\n"
        "    --dry-run                Show what would be sent, and send nothing\n"
        "    --max-spend <rupiah>     Refuse an estimate above this, for this command (overrides max_spend)\n"
        "\n" +
        heading("PRICING:") +
        "    vCPU:       Rp 20.000/vCPU/month\n"
        "    RAM:        Rp 5.000/GB/month\n"
        "    Storage:    Rp 1.000/GB/month\n"
        "    Bandwidth:  20 Mbps included FREE, +Rp 20.000 per additional 20 Mbps\n"
        "\n"
        "    Run '" + kCyan + "korvel price" + kReset + "' for detailed pricing info.\n"
        "\n" +
        heading("IMAGES:") +
        // name padded to 17 columns, then the description
        "    ubuntu           Ubuntu 24.04 (default)\n"
        "    ubuntu:24.04     Ubuntu 24.04 LTS\n"
        "    ubuntu:22.04     Ubuntu 22.04 LTS\n"
        "    ubuntu:20.04     Ubuntu 20.04 LTS\n"
        "    debian           Debian 12\n"
        "    debian:12        Debian 12\n"
        "    debian:11        Debian 11\n"
        "    centos           CentOS Stream 9\n"
        "    rocky            Rocky Linux 9\n"
        "    almalinux        AlmaLinux 9\n"
        "    fedora           Fedora 40\n"
        "\n" +
        heading("REGIONS:") +
        "    ID-BANTEN-02 (default)\n"
        "\n" +
        heading("EXAMPLES:") +
        "    korvel service create --name MyVM --cpu 2 --ram 1G --storage 10G\n"
        "    korvel service create --name WebServer --cpu 1 --ram 1G --image ubuntu:24.04\n"
        "    korvel service create -n DevBox -c 2 -r 2G -s 20G -i debian:12\n";
    // A single comparison over the whole page, so a failure message shows the complete rendered
    // and expected texts.
    EXPECT_EQ(rendered(cli::serviceCreateHelp), expected);
}

// Upgrade has no PRICING, IMAGES or REGIONS sections. It takes a positional name before the
// options and adds a NOTE section of dash items, and its option column is padded to the same 25
// columns as create.
TEST(ServiceSubcommandHelp, UpgradeText) {
    const std::string expected =
        kCyan + "korvel service upgrade" + kReset + " - Upgrade VPS specs\n"
        "\n" +
        heading("USAGE:") +
        "    korvel service upgrade <name> [options]\n"
        "\n" +
        heading("OPTIONS:") +
        "    --cpu, -c <count>        New vCPU count (must be >= current)\n"
        "    --ram, -r <size>         New RAM size, e.g., 4G (must be >= current)\n"
        "    --storage, -s <size>     New storage size, e.g., 50G (must be >= current)\n"
        "    --bandwidth, -b <mbps>   New bandwidth in Mbps (must be >= current)\n"
        "    --wait                   Wait until the VPS is RUNNING\n"
        "    --timeout <duration>     Stop waiting after this long, e.g., 90s, 2m (default: 5m)\n"
        "    --dry-run                Show what would be sent, and send nothing\n"
        "    --max-spend <rupiah>     Refuse an estimate above this, for this command (overrides max_spend)\n"
        "\n" +
        heading("NOTE:") +
        "    - Upgrades are permanent, downgrade is not allowed\n"
        "    - Price difference is prorated for remaining subscription days\n"
        "    - Minimum upgrade cost is Rp 10.000\n"
        "\n" +
        heading("EXAMPLES:") +
        "    korvel service upgrade MyVM --cpu 4\n"
        "    korvel service upgrade MyVM --ram 4G --storage 50G\n"
        "    korvel service upgrade MyVM -c 4 -r 8G -s 100G -b 100\n";
    EXPECT_EQ(rendered(cli::serviceUpgradeHelp), expected);
}

// Extend has only three options. Its BILLING PERIODS lines pad the period to 10 columns, so the
// dashes line up ("1 month   -" and "12 months -"), and its examples pad the command so each "#"
// remark lines up.
TEST(ServiceSubcommandHelp, ExtendText) {
    const std::string expected =
        kCyan + "korvel service extend" + kReset + " - Extend VPS subscription\n"
        "\n" +
        heading("USAGE:") +
        "    korvel service extend <name> [options]\n"
        "\n" +
        heading("OPTIONS:") +
        "    --months, -m <count>     Extension period: 1, 3, 6, or 12 months (default: 1)\n"
        "    --dry-run                Show what would be sent, and send nothing\n"
        "    --max-spend <rupiah>     Refuse an estimate above this, for this command (overrides max_spend)\n"
        "\n" +
        heading("BILLING PERIODS:") +
        "    1 month   - Standard monthly billing\n"
        "    3 months  - Quarterly billing\n"
        "    6 months  - Semi-annual billing\n"
        "    12 months - Annual billing\n"
        "\n" +
        heading("EXAMPLES:") +
        "    korvel service extend MyVM              # Extend by 1 month\n"
        "    korvel service extend MyVM --months 3   # Extend by 3 months\n"
        "    korvel service extend MyVM -m 12        # Extend by 12 months\n";
    EXPECT_EQ(rendered(cli::serviceExtendHelp), expected);
}

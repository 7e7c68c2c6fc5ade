#include "cli/commands.hpp"
#include "cli/output.hpp"
#include "cli/service.hpp"

namespace korvel::cli {
namespace {

Status unknownSubcommand(const std::string& word) {
    printError("Unknown service subcommand: {}", word);
    return fail("unknown subcommand: " + word);
}

}  // namespace

// "create", and "upgrade" and "extend" with a name, are not part of this
// build yet: they answer as unknown subcommands rather than pretend to work.
Status cmdService(const Args& args) {
    if (args.empty()) return serviceList();
    const std::string& sub = args.front();
    const bool hasName = args.size() >= 2;

    if (sub == "list" || sub == "ls") return serviceList();
    if (sub == "info") {
        if (!hasName) {
            printError("Usage: korvel service info <name>");
            return fail("missing service name");
        }
        return serviceInfo(args[1]);
    }
    if (sub == "upgrade" && !hasName) {
        printError("Usage: korvel service upgrade <name> [options]");
        return fail("missing service name");
    }
    if (sub == "extend" && !hasName) {
        printError("Usage: korvel service extend <name> [--months N]");
        return fail("missing service name");
    }
    if (sub == "-h" || sub == "--help") {
        printServiceHelp();
        return {};
    }
    return unknownSubcommand(sub);
}

void printServiceHelp() {
    outf(R"({}korvel service{} - Manage services

{}USAGE:{}
    korvel service list                    List all services
    korvel service info <name>             Show service details
    korvel service create [options]        Create new VPS
    korvel service upgrade <name> [opts]   Upgrade VPS specs
    korvel service extend <name> [opts]    Extend subscription

{}DESCRIPTION:{}
    Manage your VPS instances, containers, and app deployments.

{}SUBCOMMANDS:{}
    list      List all your services (VPS, containers, apps)
    info      Show detailed information about a service
    create    Create a new VPS instance
    upgrade   Upgrade VPS CPU/RAM/storage/bandwidth
    extend    Extend VPS subscription period

{}EXAMPLES:{}
    # List all services
    korvel service list

    # Show details of a specific VM
    korvel service info MyVM

    # Create a VPS with custom specs
    korvel service create --name WebServer --cpu 2 --ram 2G --storage 20G

    # Upgrade VPS specs
    korvel service upgrade MyVM --cpu 4 --ram 4G

    # Extend subscription by 3 months
    korvel service extend MyVM --months 3

Run '{}korvel service <command> --help{}' for command-specific options.
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset, color::cyan, color::reset);
}

// The image and region lists are advice only: create sends whatever it is given.
void printServiceCreateHelp() {
    outf(R"({}korvel service create{} - Create new VPS

{}USAGE:{}
    korvel service create [options]

{}OPTIONS:{}
    --name, -n <name>        Service name (required)
    --cpu, -c <count>        Number of vCPUs (default: 1)
    --ram, -r <size>         RAM size, e.g., 512M, 1G (default: 512M)
    --storage, -s <size>     Storage size, e.g., 5G, 10G (default: 5G)
    --bandwidth, -b <mbps>   Bandwidth in Mbps (default: 20)
    --image, -i <name>       OS image (default: ubuntu)
    --region <region>        Region (default: ID-BANTEN-02)

{}PRICING:{}
    vCPU:       Rp 20.000/vCPU/month
    RAM:        Rp 5.000/GB/month
    Storage:    Rp 1.000/GB/month
    Bandwidth:  20 Mbps included FREE, +Rp 20.000 per additional 20 Mbps

    Run '{}korvel price{}' for detailed pricing info.

{}IMAGES:{}
    ubuntu           Ubuntu 24.04 (default)
    ubuntu:24.04     Ubuntu 24.04 LTS
    ubuntu:22.04     Ubuntu 22.04 LTS
    ubuntu:20.04     Ubuntu 20.04 LTS
    debian           Debian 12
    debian:12        Debian 12
    debian:11        Debian 11
    centos           CentOS Stream 9
    rocky            Rocky Linux 9
    almalinux        AlmaLinux 9
    fedora           Fedora 40

{}REGIONS:{}
    ID-BANTEN-02 (default)

{}EXAMPLES:{}
    korvel service create --name MyVM --cpu 2 --ram 1G --storage 10G
    korvel service create --name WebServer --cpu 1 --ram 1G --image ubuntu:24.04
    korvel service create -n DevBox -c 2 -r 2G -s 20G -i debian:12
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset,
         color::yellow, color::reset);
}

// Proration and the minimum charge are the service's business; the client
// only states them.
void printUpgradeHelp() {
    outf(R"({}korvel service upgrade{} - Upgrade VPS specs

{}USAGE:{}
    korvel service upgrade <name> [options]

{}OPTIONS:{}
    --cpu, -c <count>        New vCPU count (must be >= current)
    --ram, -r <size>         New RAM size, e.g., 4G (must be >= current)
    --storage, -s <size>     New storage size, e.g., 50G (must be >= current)
    --bandwidth, -b <mbps>   New bandwidth in Mbps (must be >= current)

{}NOTE:{}
    - Upgrades are permanent, downgrade is not allowed
    - Price difference is prorated for remaining subscription days
    - Minimum upgrade cost is Rp 10.000

{}EXAMPLES:{}
    korvel service upgrade MyVM --cpu 4
    korvel service upgrade MyVM --ram 4G --storage 50G
    korvel service upgrade MyVM -c 4 -r 8G -s 100G -b 100
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

void printExtendHelp() {
    outf(R"({}korvel service extend{} - Extend VPS subscription

{}USAGE:{}
    korvel service extend <name> [options]

{}OPTIONS:{}
    --months, -m <count>     Extension period: 1, 3, 6, or 12 months (default: 1)

{}BILLING PERIODS:{}
    1 month   - Standard monthly billing
    3 months  - Quarterly billing
    6 months  - Semi-annual billing
    12 months - Annual billing

{}EXAMPLES:{}
    korvel service extend MyVM              # Extend by 1 month
    korvel service extend MyVM --months 3   # Extend by 3 months
    korvel service extend MyVM -m 12        # Extend by 12 months
)",
         color::cyan, color::reset, color::yellow, color::reset, color::yellow, color::reset, color::yellow,
         color::reset, color::yellow, color::reset);
}

}  // namespace korvel::cli

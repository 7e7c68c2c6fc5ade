// The service command family: its subcommand words and its help pages.
#include "cli/service.hpp"

#include <fmt/format.h>

#include "cli/command_table.hpp"
#include "cli/format.hpp"
#include "cli/price.hpp"
#include "pricing/pricing.hpp"

namespace korvel::cli {
namespace {

// Pairs the usage line shown to the user with the short error returned; info, upgrade and extend
// use it when no second word follows the subcommand.
UsageError missingName(std::string usage) {
    return {std::move(usage), Error("missing service name")};
}

// Walks the options left to right: `read` is given each option with its
// value and says whether it knew the option (then the value is consumed).
// An option without a value, and any other word, is skipped. --wait and
// --timeout are read into `wait` when the command has them. A size too
// large to read, or a timeout that is no duration, is reported only when no
// help was asked for.
template <typename Read>
std::optional<UsageError> readOptions(const Args& args, bool& showHelp, WaitOptions* wait, Read&& read) {
    // Only the first failing option is kept. The walk still goes on, so options after a bad one
    // are read and a later help flag can still win.
    std::optional<UsageError> firstBad;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A help flag ends the walk at once and returns nothing, so any error found before it is
        // dropped and the options after it are never read.
        if (isHelpFlag(args[i])) {
            showHelp = true;
            return std::nullopt;
        }
        if (wait) {
            // used is the number of words the wait option took. The loop's own ++i adds one more,
            // so "--timeout 5m" (used 2) moves i forward by exactly two words.
            if (const std::size_t used = readWaitOption(args, i, *wait, firstBad); used > 0) {
                i += used - 1;
                continue;
            }
        }
        // A final word with no word after it is never handed to read, so a trailing option without
        // a value is ignored rather than refused.
        if (i + 1 >= args.size()) break;
        // The reader answers in three ways: an error for a bad value, true for a known option, and
        // false for an option it does not know.
        auto known = read(args[i], args[i + 1]);
        if (!known) {
            if (!firstBad) firstBad = known.error();
            // A refused value is still consumed, so it is not tried again as an option.
            ++i;
        } else if (*known) {
            // Only a known option consumes its value. For an unknown one just the option word is
            // skipped, so in "--foo --cpu 2" the walk next reads --cpu.
            ++i;
        }
    }
    return firstBad;
}

// The upgrade's size rule: a whole number of GB, and a result below 1 GB
// is taken as a number of GB itself ("4" and "4G" are both 4 GB). What
// is sent replaces the VPS's size, so 0 (also an unreadable value) or less
// would shrink it: refused.
Parsed<std::int64_t> upgradeSizeGB(std::string_view option, const std::string& value, std::string_view example) {
    // readSizeOption gives MB; its error, a GB size too large for MB, is passed straight up by
    // TRY.
    const std::int64_t mb = TRY(readSizeOption(value));
    const std::int64_t wholeGB = mb / pricing::kMBPerGB;
    // Whole GB are truncated, so a size of one and a half GB gives 1. A bare "4" reads as 4 MB;
    // that is under one GB, so the 4 itself is kept as the number of GB.
    const std::int64_t gb = wholeGB == 0 ? mb : wholeGB;
    // Catches 0 (typed or unreadable) and negative sizes, since the value sent replaces the VPS's
    // current size.
    if (gb <= 0) {
        return std::unexpected(
            invalidValue(option, value, fmt::format("use a whole number of GB above 0, e.g., {}", example)));
    }
    return gb;
}

}  // namespace

// No subcommand means list. hasName only checks that a second word exists; that word is taken as
// the name unchanged.
Parsed<ServiceOptions> parseService(const Args& args) {
    if (args.empty()) return ServiceListOptions{};
    const std::string& sub = args.front();
    const bool hasName = args.size() >= 2;

    if (sub == "list" || sub == "ls") return ServiceListOptions{};
    if (sub == "info") {
        if (!hasName) return std::unexpected(missingName("Usage: korvel service info <name>"));
        return ServiceInfoOptions{args[1]};
    }
    // Create takes no positional name; every word after "create" is an option, and the name comes
    // from --name.
    if (sub == "create") return TRY(parseServiceCreate(Args(args.begin() + 1, args.end())));
    if (sub == "upgrade") {
        if (!hasName) return std::unexpected(missingName("Usage: korvel service upgrade <name> [options]"));
        // For upgrade and extend, the word after the subcommand is the name and the rest are
        // options.
        return TRY(parseServiceUpgrade(args[1], Args(args.begin() + 2, args.end())));
    }
    if (sub == "extend") {
        if (!hasName) return std::unexpected(missingName("Usage: korvel service extend <name> [--months N]"));
        return TRY(parseServiceExtend(args[1], Args(args.begin() + 2, args.end())));
    }
    return std::unexpected(UsageError{"Unknown service subcommand: " + sub, Error("unknown subcommand: " + sub)});
}

// Fields start at 0 or empty, and are given their defaults only after all options are read and
// checked.
Parsed<ServiceCreateOptions> parseServiceCreate(const Args& args) {
    using namespace pricing;
    ServiceCreateOptions options;
    VPSConfig& config = options.config;
    const auto bad = readOptions(args, options.showHelp, &options.wait,
                                 [&](const std::string& option, const std::string& value) -> Parsed<bool> {
        if (option == "--name" || option == "-n") {
            options.name = value;
        } else if (option == "--cpu" || option == "-c") {
            // An unreadable count gives back config.vcpu, so "--cpu 2 --cpu x" keeps 2.
            config.vcpu = TRY(readCountOption("--cpu", value, config.vcpu));
        } else if (option == "--ram" || option == "-r") {
            config.ramMB = TRY(readSizeOption("--ram", value));
        } else if (option == "--storage" || option == "-s") {
            // Storage is kept in whole GB: the MB value is divided by kMBPerGB with truncation, so
            // a size under one GB becomes 0 and then gets the default below.
            config.storageGB = TRY(readSizeOption("--storage", value)) / kMBPerGB;
        } else if (option == "--bandwidth" || option == "-b") {
            config.bandwidthMbps = TRY(readSizeOption("--bandwidth", value));
        } else if (option == "--image" || option == "-i") {
            options.image = value;
        } else if (option == "--region") {
            options.region = value;
        } else {
            return false;
        }
        return true;
    });
    // Help returns before the name check, so "service create --help" succeeds with no --name.
    if (options.showHelp) return options;
    // A missing name is reported ahead of any bad option value.
    if (options.name.empty()) {
        return std::unexpected(UsageError{"--name is required", Error("missing required flag: --name")});
    }
    if (bad) return std::unexpected(*bad);
    // Only an exact 0 (absent, typed 0 or unreadable) takes the default.
    if (config.vcpu == 0) config.vcpu = kDefaultVCPU;
    if (config.ramMB == 0) config.ramMB = kDefaultRAMMB;
    if (config.storageGB == 0) config.storageGB = kDefaultStorageGB;
    if (config.bandwidthMbps == 0) config.bandwidthMbps = kDefaultBandwidthMbps;
    if (options.image.empty()) options.image = "ubuntu";
    if (options.region.empty()) options.region = "ID-BANTEN-02";
    return options;
}

// Only the options given are set; the others stay unset.
Parsed<ServiceUpgradeOptions> parseServiceUpgrade(const std::string& name, const Args& args) {
    ServiceUpgradeOptions options{name};
    const auto bad = readOptions(args, options.showHelp, &options.wait,
                                 [&](const std::string& option, const std::string& value) -> Parsed<bool> {
        // A count that cannot be read keeps the earlier one (or the current);
        // one that reads as 0 or less would take the resource away.
        const auto count = [&](std::string_view name, std::optional<std::int64_t>& target,
                               std::string_view rule) -> Parsed<bool> {
            // If scanInteger cannot read the value, true is returned without touching target, so
            // the option counts as known and an earlier value (or none) stands.
            std::int64_t read = 0;
            if (!pricing::scanInteger(value, read)) return true;
            // Zero or a negative count is refused with the option's own rule, e.g. "--cpu -2"
            // gives "Invalid --cpu value '-2': use a whole number above 0".
            if (read <= 0) return std::unexpected(invalidValue(name, value, rule));
            target = read;
            return true;
        };
        if (option == "--cpu" || option == "-c") return count("--cpu", options.vcpu, "use a whole number above 0");
        if (option == "--bandwidth" || option == "-b") {
            return count("--bandwidth", options.bandwidthMbps, "use a whole number of Mbps above 0");
        }
        if (option == "--ram" || option == "-r") {
            options.ramGB = TRY(upgradeSizeGB("--ram", value, "4G"));
        } else if (option == "--storage" || option == "-s") {
            options.storageGB = TRY(upgradeSizeGB("--storage", value, "50G"));
        } else {
            return false;
        }
        return true;
    });
    // readOptions already drops errors when help is asked for; the showHelp check means a help
    // request is never turned into a failure here.
    if (bad && !options.showHelp) return std::unexpected(*bad);
    return options;
}

Parsed<ServiceExtendOptions> parseServiceExtend(const std::string& name, const Args& args) {
    ServiceExtendOptions options{name};
    // Extend has no wait options. The result of readOptions and of scanInteger is not checked, so
    // this parse returns its options in every case, with months as scanInteger leaves it.
    readOptions(args, options.showHelp, nullptr, [&](const std::string& option, const std::string& value) -> Parsed<bool> {
        if (option != "--months" && option != "-m") return false;
        pricing::scanInteger(value, options.months);
        return true;
    });
    return options;
}

// Each known option type goes to its own handler; anything else, which is the list options, falls
// through to serviceList.
Status runService(const ServiceOptions& options, Console& console) {
    if (const auto* info = std::get_if<ServiceInfoOptions>(&options)) return serviceInfo(console, info->name);
    if (const auto* create = std::get_if<ServiceCreateOptions>(&options)) return serviceCreate(console, *create);
    if (const auto* upgrade = std::get_if<ServiceUpgradeOptions>(&options)) return serviceUpgrade(console, *upgrade);
    if (const auto* extend = std::get_if<ServiceExtendOptions>(&options)) return serviceExtend(console, *extend);
    return serviceList(console);
}

// The family's overview page; options for each subcommand are on the pages from
// serviceSubcommandPages.
std::vector<HelpSection> serviceHelp() {
    return {
        {"USAGE",
         "    korvel service list                    List all services\n"
         "    korvel service info <name>             Show service details\n"
         "    korvel service create [options]        Create new VPS\n"
         "    korvel service upgrade <name> [opts]   Upgrade VPS specs\n"
         "    korvel service extend <name> [opts]    Extend subscription\n"},
        {"DESCRIPTION",
         "    Manage your VPS instances, containers, and app deployments.\n"},
        {"SUBCOMMANDS",
         "    list      List all your services (VPS, containers, apps)\n"
         "    info      Show detailed information about a service\n"
         "    create    Create a new VPS instance\n"
         "    upgrade   Upgrade VPS CPU/RAM/storage/bandwidth\n"
         "    extend    Extend VPS subscription period\n"},
        {"EXAMPLES",
         "    # List all services\n"
         "    korvel service list\n"
         "\n"
         "    # Show details of a specific VM\n"
         "    korvel service info MyVM\n"
         "\n"
         "    # Create a VPS with custom specs\n"
         "    korvel service create --name WebServer --cpu 2 --ram 2G --storage 20G\n"
         "\n"
         "    # Upgrade VPS specs\n"
         "    korvel service upgrade MyVM --cpu 4 --ram 4G\n"
         "\n"
         "    # Extend subscription by 3 months\n"
         "    korvel service extend MyVM --months 3\n"
         "\n"
         "Run '`korvel service <command> --help`' for command-specific options.\n"},
    };
}

// The image and region lists are advice only: create sends whatever it is given.
std::vector<HelpPage> serviceSubcommandPages() {
    // One page each for create, upgrade and extend, in that order.
    return {serviceCreateHelp(), serviceUpgradeHelp(), serviceExtendHelp()};
}

HelpPage serviceCreateHelp() {
    using namespace pricing;
    // The PRICING section is built from tariffHelpLines and the pricing constants, so it follows
    // the tariff. The option defaults in OPTIONS are literal text.
    return {"korvel service create",
            "Create new VPS",
            {
                {"USAGE",
                 "    korvel service create [options]\n"},
                {"OPTIONS",
                 "    --name, -n <name>        Service name (required)\n"
                 "    --cpu, -c <count>        Number of vCPUs (default: 1)\n"
                 "    --ram, -r <size>         RAM size, e.g., 512M, 1G (default: 512M)\n"
                 "    --storage, -s <size>     Storage size, e.g., 5G, 10G (default: 5G)\n"
                 "    --bandwidth, -b <mbps>   Bandwidth in Mbps (default: 20)\n"
                 "    --image, -i <name>       OS image (default: ubuntu)\n"
                 "    --region <region>        Region (default: ID-BANTEN-02)\n" +
                     waitHelpLines("RUNNING")},
                {"PRICING",
                 tariffHelpLines() +
                     fmt::format("    Bandwidth:  {} Mbps included FREE, +{} per additional {} Mbps\n"
                                 "\n"
                                 "    Run '`korvel price`' for detailed pricing info.\n",
                                 kIncludedBandwidthMbps, formatIDR(kPricePerBandwidthStep), kBandwidthStepMbps)},
                {"IMAGES",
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
                 "    fedora           Fedora 40\n"},
                {"REGIONS",
                 "    ID-BANTEN-02 (default)\n"},
                {"EXAMPLES",
                 "    korvel service create --name MyVM --cpu 2 --ram 1G --storage 10G\n"
                 "    korvel service create --name WebServer --cpu 1 --ram 1G --image ubuntu:24.04\n"
                 "    korvel service create -n DevBox -c 2 -r 2G -s 20G -i debian:12\n"},
            }};
}

// Proration and the minimum charge are the service's business; the client
// only states them.
HelpPage serviceUpgradeHelp() {
    // Every section here is literal text, apart from the wait lines shared with create.
    return {"korvel service upgrade",
            "Upgrade VPS specs",
            {
                {"USAGE",
                 "    korvel service upgrade <name> [options]\n"},
                {"OPTIONS",
                 "    --cpu, -c <count>        New vCPU count (must be >= current)\n"
                 "    --ram, -r <size>         New RAM size, e.g., 4G (must be >= current)\n"
                 "    --storage, -s <size>     New storage size, e.g., 50G (must be >= current)\n"
                 "    --bandwidth, -b <mbps>   New bandwidth in Mbps (must be >= current)\n" +
                     waitHelpLines("RUNNING")},
                {"NOTE",
                 "    - Upgrades are permanent, downgrade is not allowed\n"
                 "    - Price difference is prorated for remaining subscription days\n"
                 "    - Minimum upgrade cost is Rp 10.000\n"},
                {"EXAMPLES",
                 "    korvel service upgrade MyVM --cpu 4\n"
                 "    korvel service upgrade MyVM --ram 4G --storage 50G\n"
                 "    korvel service upgrade MyVM -c 4 -r 8G -s 100G -b 100\n"},
            }};
}

HelpPage serviceExtendHelp() {
    // The billing periods and the default shown here are stated text only.
    return {"korvel service extend",
            "Extend VPS subscription",
            {
                {"USAGE",
                 "    korvel service extend <name> [options]\n"},
                {"OPTIONS",
                 "    --months, -m <count>     Extension period: 1, 3, 6, or 12 months (default: 1)\n"},
                {"BILLING PERIODS",
                 "    1 month   - Standard monthly billing\n"
                 "    3 months  - Quarterly billing\n"
                 "    6 months  - Semi-annual billing\n"
                 "    12 months - Annual billing\n"},
                {"EXAMPLES",
                 "    korvel service extend MyVM              # Extend by 1 month\n"
                 "    korvel service extend MyVM --months 3   # Extend by 3 months\n"
                 "    korvel service extend MyVM -m 12        # Extend by 12 months\n"},
            }};
}

}  // namespace korvel::cli

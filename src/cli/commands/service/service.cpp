// `korvel service`: which subcommand the words name, and the family's help page.
#include "cli/commands/service/service.hpp"

namespace korvel::cli {
namespace {

// Pairs the subcommand's usage line with the error, so the caller can show both together.
UsageError missingName(std::string usage) {
    return {std::move(usage), Error("missing service name")};
}

}  // namespace

Parsed<ServiceOptions> parseService(const Args& args) {
    // A bare `korvel service` means list with default options.
    if (args.empty()) return ServiceListOptions{};
    const std::string& sub = args.front();
    // The second word is taken as the name whatever it looks like.
    const bool hasName = args.size() >= 2;

    // "ls" is accepted as an alias for list.
    if (sub == "list" || sub == "ls") {
        return parseServiceList(Args(args.begin() + 1, args.end())).widened<ServiceOptions>();
    }
    if (sub == "info") {
        if (!hasName) return std::unexpected(missingName("Usage: korvel service info <name>"));
        // The span starts at the name, so the name and every word after it are handed on with the
        // info options.
        return withStrayOptions<ServiceOptions>(ServiceInfoOptions{args[1]}, std::span(args).subspan(1));
    }
    // create takes no name, so every word after it goes to its own parser.
    if (sub == "create") return parseServiceCreate(Args(args.begin() + 1, args.end())).widened<ServiceOptions>();
    if (sub == "upgrade") {
        if (!hasName) return std::unexpected(missingName("Usage: korvel service upgrade <name> [options]"));
        // For upgrade and extend, the name is the second word and the options are whatever follows
        // it.
        return parseServiceUpgrade(args[1], Args(args.begin() + 2, args.end())).widened<ServiceOptions>();
    }
    if (sub == "extend") {
        if (!hasName) return std::unexpected(missingName("Usage: korvel service extend <name> [--months N]"));
        return parseServiceExtend(args[1], Args(args.begin() + 2, args.end())).widened<ServiceOptions>();
    }
    // Any other first word is refused as an unknown subcommand of "service".
    return refuseSubcommand("service", sub);
}

// Dispatches on which options parseService produced. Whatever none of the checks match is read as
// list options, and std::get throws std::bad_variant_access if it is something else.
Status runService(const ServiceOptions& options, Console& console) {
    if (const auto* info = std::get_if<ServiceInfoOptions>(&options)) return serviceInfo(console, info->name);
    if (const auto* create = std::get_if<ServiceCreateOptions>(&options)) return serviceCreate(console, *create);
    if (const auto* upgrade = std::get_if<ServiceUpgradeOptions>(&options)) return serviceUpgrade(console, *upgrade);
    if (const auto* extend = std::get_if<ServiceExtendOptions>(&options)) return serviceExtend(console, *extend);
    return serviceList(console, std::get<ServiceListOptions>(options));
}

// The list options section is generated from serviceListOptionInfo, so the family page lists the
// same options the list parser accepts.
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
        {"LIST OPTIONS", optionLines(serviceListOptionInfo(), 25)},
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

// create, upgrade and extend each get their own page. list and info are covered only by the family
// page.
std::vector<HelpPage> serviceSubcommandPages() {
    return {serviceCreateHelp(), serviceUpgradeHelp(), serviceExtendHelp()};
}

}  // namespace korvel::cli

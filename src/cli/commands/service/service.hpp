#pragma once

// `korvel service`: the family's options, parses, runs and help pages; one
// .cpp per subcommand beside this header.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/records.hpp"
#include "cli/args.hpp"
#include "cli/client_needs.hpp"
#include "cli/console.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/output.hpp"
#include "cli/wait.hpp"
#include "pricing/pricing.hpp"

namespace korvel::cli {

// What each subcommand needs of the service. Info shows no request trace.
inline constexpr ClientNeeds kServiceListNeeds{};
inline constexpr ClientNeeds kServiceInfoNeeds{.login = true, .trace = false};
inline constexpr ClientNeeds kServiceCreateNeeds{.changes = true};
inline constexpr ClientNeeds kServiceUpgradeNeeds{.changes = true};
inline constexpr ClientNeeds kServiceExtendNeeds{.changes = true};

struct ServiceListOptions {
    ListView view;
};

struct ServiceInfoOptions {
    std::string name;
};

// An order: the settings with their defaults applied.
struct ServiceCreateOptions {
    bool showHelp = false;
    std::string name;
    pricing::VPSConfig config;
    std::string image;
    std::string region;
    WaitOptions wait;
    bool dryRun = false;
    std::optional<std::int64_t> maxSpend;  // --max-spend
};

// New values as typed; an absent one keeps the VPS's current value. RAM
// is in whole GB, as the upgrade is sent.
struct ServiceUpgradeOptions {
    std::string name;
    bool showHelp = false;
    std::optional<std::int64_t> vcpu;
    std::optional<std::int64_t> ramGB;
    std::optional<std::int64_t> storageGB;
    std::optional<std::int64_t> bandwidthMbps;
    WaitOptions wait;
    bool dryRun = false;
    std::optional<std::int64_t> maxSpend;  // --max-spend
};

struct ServiceExtendOptions {
    std::string name;
    bool showHelp = false;
    std::int64_t months = 1;  // checked only once the VPS is found
    bool dryRun = false;
    std::optional<std::int64_t> maxSpend;  // --max-spend
};

using ServiceOptions = std::variant<ServiceListOptions, ServiceInfoOptions, ServiceCreateOptions,
                                    ServiceUpgradeOptions, ServiceExtendOptions>;

// "service" alone, "list" or "ls" list; "info <name>" shows one VPS;
// "create", "upgrade <name>" and "extend <name>" buy something.
Parsed<ServiceOptions> parseService(const Args& args);

// The option readers of the three paying subcommands, given the arguments
// after the subcommand word (and after the name). Options match whole; a
// value is the next argument whatever it looks like; the last occurrence
// wins; anything else is skipped. "-h"/"--help" wins over everything else.
Parsed<ServiceListOptions> parseServiceList(const Args& args);
Parsed<ServiceCreateOptions> parseServiceCreate(const Args& args);
Parsed<ServiceUpgradeOptions> parseServiceUpgrade(const std::string& name, const Args& args);
Parsed<ServiceExtendOptions> parseServiceExtend(const std::string& name, const Args& args);
Status runService(const ServiceOptions& options, Console& console);
std::vector<HelpSection> serviceHelp();

// Pages of the subcommands that have their help ahead of them.
HelpPage serviceCreateHelp();
HelpPage serviceUpgradeHelp();
HelpPage serviceExtendHelp();
std::vector<HelpPage> serviceSubcommandPages();

std::vector<OptionInfo> serviceListOptionInfo();
std::vector<OptionInfo> serviceCreateOptionInfo();
std::vector<OptionInfo> serviceUpgradeOptionInfo();
std::vector<OptionInfo> serviceExtendOptionInfo();

// One row of the service list, whatever the kind of service.
struct UnifiedService {
    std::string type;       // "vps", "container" or "app"
    std::string id;
    std::string name;
    std::string status;     // as the API gives it, in its own case
    std::string expiresAt;  // as the API gives it, unparsed
    std::string details;    // left out of the JSON when empty
};

// A long list's rows: gathered as they are read, without moving those
// already held when more come.
using ServiceRows = std::deque<UnifiedService>;

UnifiedService rowFromVPS(const api::VPS& vps);
UnifiedService rowFromContainer(const api::Container& container);
UnifiedService rowFromDeployment(const api::Deployment& deployment);

// The list's status colour; the details view has a shorter table of its own.
const char* listStatusColor(std::string_view status, const Palette& palette);
const char* infoStatusColor(std::string_view status, const Palette& palette);

// The name column, as terminalSafe shows it: whole up to 18 bytes, else
// shortened to at most 15 bytes of whole characters plus "...".
std::string shortenName(std::string_view name);

// The three printed forms of the list. The JSON (null when there are no
// rows) and the table go to `write` a piece at a time, so a long list is
// not held a second time as text.
using TextWriter = std::function<void(std::string_view)>;
void writeServiceListJSON(const ServiceRows& rows, const TextWriter& write);
// The rows as -o prints them: every field, details empty rather than left
// out, and [] for none.
Document serviceListDocument(const ServiceRows& rows);
void writeServiceTable(const ServiceRows& rows, const Palette& palette, const TextWriter& write);

// "2025-03-01 (3 days left)" with the count coloured by urgency; "N/A" for an
// empty text; an unreadable text is cut to its first 10 bytes.
std::string formatExpiryWithDays(std::string_view expiry, std::chrono::system_clock::time_point now,
                                 const Palette& palette);

// The details view of one VPS; `typedName` is what the user typed, used in
// the hints.
std::string serviceDetails(const api::VPS& vps, const std::string& typedName,
                           std::chrono::system_clock::time_point now, const Palette& palette);

Status serviceList(Console& console, const ServiceListOptions& options);
Status serviceInfo(Console& console, const std::string& name);
Status serviceCreate(Console& console, const ServiceCreateOptions& options);
Status serviceUpgrade(Console& console, const ServiceUpgradeOptions& options);
Status serviceExtend(Console& console, const ServiceExtendOptions& options);

}  // namespace korvel::cli

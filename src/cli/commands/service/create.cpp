// `korvel service create`: its options, the estimate, the question, one
// order, and its help page.
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/vps.hpp"
#include "cli/commands/service/service.hpp"
#include "cli/dry_run.hpp"
#include "cli/spend_guard.hpp"
#include "cli/format.hpp"
#include "cli/vps_config_options.hpp"
#include "cli/vps_lookup.hpp"
#include "cli/wait.hpp"
#include "common/json_fields.hpp"

namespace korvel::cli {
namespace {

using Applied = std::expected<void, UsageError>;

// name is what --image takes and what completion offers; description appears only in the help
// page.
struct Image {
    std::string_view name;
    std::string_view description;
};

// What the help lists and completion offers; create sends whatever it is
// given all the same.
constexpr Image kImages[] = {{"ubuntu", "Ubuntu 24.04 (default)"},
                             {"ubuntu:24.04", "Ubuntu 24.04 LTS"},
                             {"ubuntu:22.04", "Ubuntu 22.04 LTS"},
                             {"ubuntu:20.04", "Ubuntu 20.04 LTS"},
                             {"debian", "Debian 12"},
                             {"debian:12", "Debian 12"},
                             {"debian:11", "Debian 11"},
                             {"centos", "CentOS Stream 9"},
                             {"rocky", "Rocky Linux 9"},
                             {"almalinux", "AlmaLinux 9"},
                             {"fedora", "Fedora 40"}};

// kImageNames is sized by this count, so adding an image to kImages needs no other edit.
constexpr std::size_t kImageCount = std::size(kImages);

// Built at compile time from kImages, so the completion words and the help's IMAGES list come from
// one table.
constexpr auto kImageNames = [] {
    std::array<std::string_view, kImageCount> names{};
    std::size_t at = 0;
    for (const Image& image : kImages) names[at++] = image.name;
    return names;
}();

// One region only. The help marks kRegions[0] as the default, and orderOf fills in the same text
// when --region is absent.
constexpr std::string_view kRegions[] = {"ID-BANTEN-02"};

std::string imageLines() {
    std::string text;
    // Names are padded to 17 so the descriptions form one column; "ubuntu:24.04" (12 characters)
    // is followed by 5 spaces.
    for (const Image& image : kImages) text += "    " + padRight(image.name, 17) + std::string(image.description) + "\n";
    return text;
}

// Built once, on the first call, by the lambda below. Push order is the order of the help's
// OPTIONS lines: name, the VPS size options, image, region, wait, dry run and max spend.
const OptionList<ServiceCreateOptions>& createOptions() {
    static const OptionList<ServiceCreateOptions> list = [] {
        OptionList<ServiceCreateOptions> options{
            {{"--name", "-n", "name", "Service name (required)"},
             [](ServiceCreateOptions& o, const std::string& value) -> Applied {
                 o.name = value;
                 return {};
             }},
        };
        // The four texts are, in order, the CPU, RAM, storage and bandwidth descriptions given to
        // vpsConfigOptions.
        for (auto& option : vpsConfigOptions(&ServiceCreateOptions::config,
                                             {"Number of vCPUs (default: 1)", "RAM size, e.g., 512M, 1G (default: 512M)",
                                              "Storage size, e.g., 5G, 10G (default: 5G)",
                                              "Bandwidth in Mbps (default: 20)"},
                                             BandwidthValue::Size)) {
            options.push_back(std::move(option));
        }
        // Completion offers kImageNames, but the setter stores any value given, unchecked.
        options.push_back({{"--image", "-i", "name", "OS image (default: ubuntu)", ValueCompletion::Words, kImageNames},
                           [](ServiceCreateOptions& o, const std::string& value) -> Applied {
                               o.image = value;
                               return {};
                           }});
        options.push_back({{"--region", "", "region", "Region (default: ID-BANTEN-02)", ValueCompletion::Words, kRegions},
                           [](ServiceCreateOptions& o, const std::string& value) -> Applied {
                               o.region = value;
                               return {};
                           }});
        // The wait options are given "RUNNING", the same state serviceCreate waits for.
        for (auto& option : waitOptions(&ServiceCreateOptions::wait, "RUNNING")) options.push_back(std::move(option));
        options.push_back(dryRunOption(&ServiceCreateOptions::dryRun));
        options.push_back(maxSpendOption(&ServiceCreateOptions::maxSpend));
        return options;
    }();
    return list;
}

// Shown before the spend check and the question, with the defaults already filled in by orderOf,
// so the user sees every value that will be ordered.
void printOrderSummary(Console& console, const ServiceCreateOptions& options, std::int64_t estimate) {
    const Palette& c = console.palette();
    const pricing::VPSConfig& config = options.config;
    std::string text = fmt::format("\n{}Create VPS{}\n", c.bold, c.reset);
    text += rule(45);
    text += fmt::format("  Name:      {}\n", options.name);
    text += fmt::format("  CPU:       {} vCPU\n", config.vcpu);
    text += fmt::format("  RAM:       {} MB\n", config.ramMB);
    text += fmt::format("  Storage:   {} GB\n", config.storageGB);
    text += fmt::format("  Bandwidth: {} Mbps\n", config.bandwidthMbps);
    text += fmt::format("  Image:     {}\n", options.image);
    text += fmt::format("  Region:    {}\n", options.region);
    text += rule(45);
    text += fmt::format("  {}Estimated Price: {}{}/month{}\n", c.bold, c.green, formatIDR(estimate),
                        c.reset);
    text += "\n";
    text += fmt::format("  {}Tip:{} Run '{}korvel price{}' to see pricing details\n", c.yellow, c.reset,
                        c.cyan, c.reset);
    text += "\n";
    console.writeOut(text);
}

// The order the options read make, or why they make none.
Parsed<ServiceCreateOptions> orderOf(const OptionScan& scan, ServiceCreateOptions options) {
    // Help is checked first, so "--help" without --name shows the page instead of the missing-name
    // error.
    if (scan.helpAsked) {
        options.showHelp = true;
        return options;
    }
    // A missing name is reported before any bad option value; with both present, only the --name
    // error shows.
    if (options.name.empty()) {
        return std::unexpected(UsageError{"--name is required", Error("missing required flag: --name")});
    }
    if (scan.firstBad) return std::unexpected(*scan.firstBad);
    // Defaults are filled only for a valid order, so the summary, the estimate and the request all
    // carry explicit values.
    applyConfigDefaults(options.config);
    if (options.image.empty()) options.image = "ubuntu";
    if (options.region.empty()) options.region = "ID-BANTEN-02";
    return options;
}

}  // namespace

// Unknown options from the scan go on the result whether it is an order, help or an error.
Parsed<ServiceCreateOptions> parseServiceCreate(const Args& args) {
    ServiceCreateOptions options;
    const OptionScan scan = readOptions(args, createOptions(), options);
    Parsed<ServiceCreateOptions> parsed = orderOf(scan, std::move(options));
    parsed.unknownOptions = scan.unknownOptions;
    return parsed;
}

std::vector<OptionInfo> serviceCreateOptionInfo() {
    return infoOf(createOptions());
}

// Steps run in a fixed order: estimate, summary, spend check, dry run, question, client, order,
// then the optional wait. Nothing before clientFor needs a client.
Status serviceCreate(Console& console, const ServiceCreateOptions& options) {
    const Palette& c = console.palette();
    if (options.showHelp) {
        printHelpPage(console, serviceCreateHelp());
        return {};
    }
    const pricing::VPSConfig& config = options.config;
    // The estimate uses the configuration after defaults; a pricing error ends the command before
    // any summary is printed.
    const std::int64_t estimate =
        TRY(pricing::calculateVPSPrice(config.vcpu, config.ramMB, config.storageGB, config.bandwidthMbps));

    printOrderSummary(console, options, estimate);
    // A dry run of an order the guard refuses says so: the real run would.
    TRY(checkSpend(console, estimate, options.maxSpend));
    const api::VPSOrder order{options.name,         config.vcpu,   config.ramMB,  config.storageGB,
                              config.bandwidthMbps, options.image, options.region};
    // An order looks nothing up first, so its dry run needs no login.
    if (options.dryRun) {
        showPlannedRequest(console, api::orderVPSRequest(order));
        return {};
    }
    // A "no" returns success with nothing sent.
    if (!TRY(console.confirm("Create this VPS?"))) return {};

    api::Client client = TRY(clientFor(console, kServiceCreateNeeds));
    // The order's answer names no VPS, so the wait finds the new one by its
    // name: whatever bore that name before the order is not it.
    std::vector<std::string> namesakes;
    // Only when waiting: the IDs already bearing this name, taken before the order so the wait can
    // exclude them.
    if (options.wait.enabled) namesakes = TRY(idsNamed(client, options.name));
    console.printInfo("Creating VPS...");
    auto ordered = api::orderVPS(client, order);
    // A failed call goes through failedCall before anything about the order is printed.
    if (!ordered) return failedCall(ordered.error(), "failed to create VPS");
    const std::string& body = ordered->body;
    const api::OrderResponse& answer = ordered->answer;
    const api::OrderData& data = answer.data;
    // "paid" or "provisioning" counts as started; any other status is handled below as an invoice,
    // a refusal, or neither.
    const bool started = data.status == "paid" || data.status == "provisioning";
    // JSON output prints the raw response body and skips the human lines below; without --wait the
    // command ends here, and with it the started check still applies.
    if (console.options.jsonOutput) {
        console.writeOut(body + "\n");
        if (!options.wait.enabled) return {};
    } else if (started) {
        console.printSuccess("VPS creation initiated!");
        console.outf("  Order ID: {}\n", terminalSafe(data.orderID));
        console.outf("  Price: {}/month\n", formatIDR(data.price));
        console.printInfo("VPS will be ready shortly. Check status with 'korvel service info {}'", options.name);
    } else if (!data.invoiceURL.empty()) {
        console.printSuccess("Invoice created!");
        console.outf("  Price: {}/month\n", formatIDR(data.price));
        console.outf("  Payment URL: {}{}{}\n", c.cyan, terminalSafe(data.invoiceURL), c.reset);
    } else if (!answer.success) {
        // Neither started nor invoiced: a refusal the user must not mistake
        // for an order.
        const std::string reason = answer.message.empty() ? "Failed to create VPS" : answer.message;
        console.printError("Failed: {}", reason);
        // This is the only branch that fails with kind Refused; a non-started order under --wait
        // fails through fail() below.
        return failOfKind(ErrorKind::Refused, "failed to create VPS: " + reason);
    }
    // Reached for a started order, an invoice, or a successful answer that is neither; without
    // --wait the order data becomes the document.
    if (!options.wait.enabled) {
        if (console.writesDocument()) console.writeDocument(toJSON(answer.data));
        return {};
    }
    // An unpaid order makes no VPS yet: waiting could only run out of time.
    if (!started) {
        // The message depends on the invoice: with one, the VPS waits on payment; without one, the
        // order was not started.
        return fail(data.invoiceURL.empty()
                        ? "not waiting for VPS '" + options.name + "': the order was not started"
                        : "not waiting for VPS '" + options.name + "': it is created once the invoice is paid");
    }
    // The wait looks for a VPS named options.name reaching RUNNING, skipping the namesakes found
    // before the order, within --wait's timeout.
    return waitForState(console, client, {"", options.name, "RUNNING", true, std::move(namesakes)},
                        {options.wait.timeout});
}

// Built from the same sources as parsing and completion: OPTIONS from createOptions, IMAGES from
// kImages and REGIONS from kRegions. PRICING uses tariffHelpLines and the pricing constants.
HelpPage serviceCreateHelp() {
    using namespace pricing;
    return {"korvel service create",
            "Create new VPS",
            {
                {"USAGE",
                 "    korvel service create [options]\n"},
                {"OPTIONS", optionLines(serviceCreateOptionInfo(), 25)},
                {"PRICING",
                 tariffHelpLines() +
                     fmt::format("    Bandwidth:  {} Mbps included FREE, +{} per additional {} Mbps\n"
                                 "\n"
                                 "    Run '`korvel price`' for detailed pricing info.\n",
                                 kIncludedBandwidthMbps, formatIDR(kPricePerBandwidthStep), kBandwidthStepMbps)},
                {"IMAGES", imageLines()},
                {"REGIONS", fmt::format("    {} (default)\n", kRegions[0])},
                {"EXAMPLES",
                 "    korvel service create --name MyVM --cpu 2 --ram 1G --storage 10G\n"
                 "    korvel service create --name WebServer --cpu 1 --ram 1G --image ubuntu:24.04\n"
                 "    korvel service create -n DevBox -c 2 -r 2G -s 20G -i debian:12\n"},
            }};
}

}  // namespace korvel::cli

// `korvel price`: its options, the price list and the calculator, and its help.
#include "cli/commands/price/price.hpp"

#include <fmt/format.h>

#include "cli/format.hpp"
#include "cli/vps_config_options.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

using namespace pricing;

// The help strings only describe the defaults; applyConfigDefaults in parsePrice is what fills
// them in.
const OptionList<PriceOptions>& priceOptions() {
    static const OptionList<PriceOptions> list =
        vpsConfigOptions(&PriceOptions::config,
                         {"Number of vCPUs (default: 1)", "RAM size (e.g., 512M, 1G, 2G) (default: 512M)",
                          "Storage size (e.g., 10G, 20G) (default: 5G)", "Bandwidth in Mbps (default: 20)"},
                         BandwidthValue::Count);
    return list;
}

// "20K" for 20000, as the formula lines write the tariff.
std::string thousands(std::int64_t amount) {
    // Integer division drops the remainder: 20000 gives "20K", and 2500 would give "2K".
    return fmt::format("{}K", amount / 1000);
}

std::string calculationRow(std::string_view label, std::int64_t quantity, std::int64_t cost) {
    // The label is padded to 20, the quantity right-aligned in 10 and the cost padded to 12,
    // matching the header row printCalculation writes.
    return fmt::format("  {} {:>10} {}\n", padRight(label, 20), quantity, padLeft(formatIDR(cost), 12));
}

// The fixed configurations of the price list and the help, all far below
// any overflow.
std::int64_t knownPrice(const VPSConfig& config) {
    // The result of monthlyPrice is unwrapped with value() without a check, so this is kept to the
    // fixed configurations and never fed user input.
    return monthlyPrice(config).value().total;
}

// A configuration and its monthly price, in rupiah, as -o prints it.
Document calculationDocument(const VPSConfig& config, const MonthlyPrice& price) {
    // ram_gb comes from the computed price, not from the config, which holds megabytes; so ram_mb
    // and ram_gb can both be read from the document.
    return {{"vcpu", config.vcpu},
            {"ram_mb", config.ramMB},
            {"ram_gb", price.ramGB},
            {"storage_gb", config.storageGB},
            {"bandwidth_mbps", config.bandwidthMbps},
            {"vcpu_cost", price.vcpuCost},
            {"ram_cost", price.ramCost},
            {"storage_cost", price.storageCost},
            {"bandwidth_cost", price.bandwidthCost},
            {"total", price.total}};
}

// A named configuration shared by the price list and its document.
struct Example {
    std::string_view name;
    VPSConfig config;
};

// Each config is {vcpu, ramMB, storageGB, bandwidthMbps}; the shape strings in printPriceList are
// written by hand and must be changed along with these.
constexpr Example kExamples[] = {{"Starter", {1, 1024, 5, 20}},
                                 {"Basic", {1, 1024, 10, 20}},
                                 {"Standard", {2, 2048, 20, 40}},
                                 {"Pro", {4, 4096, 50, 100}}};

Document priceListDocument() {
    Document examples = Document::array();
    for (const Example& example : kExamples) {
        // Each example object is its name followed by every field of the calculation document.
        Document entry = {{"name", std::string(example.name)}};
        const Document priced = calculationDocument(example.config, monthlyPrice(example.config).value());
        for (const auto& [key, value] : priced.items()) entry[key] = value;
        examples.push_back(std::move(entry));
    }
    // The tariffs themselves sit beside the examples, so a script can redo any example's sum.
    return {{"vcpu_per_month", kPricePerVCPU},
            {"ram_gb_per_month", kPricePerRAMGB},
            {"storage_gb_per_month", kPricePerStorageGB},
            {"included_bandwidth_mbps", kIncludedBandwidthMbps},
            {"bandwidth_step_mbps", kBandwidthStepMbps},
            {"bandwidth_step_per_month", kPricePerBandwidthStep},
            {"examples", std::move(examples)}};
}

Status printCalculation(Console& console, const VPSConfig& config) {
    const Palette& c = console.palette();
    // A configuration that monthlyPrice rejects ends the run here, before anything is printed.
    const MonthlyPrice price = TRY(monthlyPrice(config));
    // When a document is asked for, it takes the place of the table.
    if (console.writesDocument()) {
        console.writeDocument(calculationDocument(config, price));
        return {};
    }
    console.outf("\n{}VPS Price Calculation{}\n", c.bold, c.reset);
    std::string text = rule(45);
    text += fmt::format("  {} {} {}\n", padRight("Resource", 20), padLeft("Quantity", 10), padLeft("Cost", 12));
    text += rule(45);
    text += calculationRow("vCPU", config.vcpu, price.vcpuCost);
    text += calculationRow("RAM (GB)", price.ramGB, price.ramCost);
    text += calculationRow("Storage (GB)", config.storageGB, price.storageCost);
    // The quantity cell also shows the included amount, as in "40 (… free)", which can run past
    // its 10 columns.
    text += fmt::format("  {} {} {}\n", padRight("Bandwidth (Mbps)", 20),
                        padLeft(fmt::format("{} ({} free)", config.bandwidthMbps, kIncludedBandwidthMbps), 10),
                        padLeft(formatIDR(price.bandwidthCost), 12));
    text += rule(45);
    // An empty 10-wide cell keeps the total under the Cost column, and the colour codes stand
    // outside the padding so alignment holds.
    text += fmt::format("  {} {} {}{}{}{}\n", padRight("Total/month", 20), padLeft("", 10), c.green, c.bold,
                        padLeft(formatIDR(price.total), 12), c.reset);
    console.writeOut(text + "\n");
    return {};
}

void printPriceList(Console& console) {
    const Palette& c = console.palette();
    console.outf("\n{}Korvel VPS Pricing{}\n", c.bold, c.reset);
    console.writeOut(rule(55));
    console.writeOut("\n");
    console.outf("{}Pay-as-you-go pricing based on resources:{}\n\n", c.yellow, c.reset);
    const auto tariffLine = [&](std::string_view label, const std::string& text) {
        console.outf("  {} {}\n", padRight(label, 25), text);
    };
    tariffLine("vCPU", formatIDR(kPricePerVCPU) + "/vCPU/month");
    tariffLine("RAM", formatIDR(kPricePerRAMGB) + "/GB/month");
    tariffLine("Storage (SSD)", formatIDR(kPricePerStorageGB) + "/GB/month");
    tariffLine("Bandwidth", fmt::format("{} Mbps included FREE", kIncludedBandwidthMbps));
    // An empty label makes this a second line of the bandwidth tariff.
    tariffLine("", fmt::format("+{} per additional {} Mbps", formatIDR(kPricePerBandwidthStep), kBandwidthStepMbps));

    console.writeOut("\n");
    console.outf("{}Example Configurations:{}\n\n", c.yellow, c.reset);
    // The prices are computed from each config through knownPrice, so they follow any change to
    // the tariffs.
    const auto example = [&](std::string_view name, std::string_view shape, const VPSConfig& config) {
        console.outf("  {}{}{} {}\n", c.cyan, name, c.reset, shape);
        console.outf("    → {}{}/month{}\n\n", c.green, formatIDR(knownPrice(config)), c.reset);
    };
    example(kExamples[0].name, "(1 vCPU, 1GB RAM, 5GB, 20Mbps)", kExamples[0].config);
    example(kExamples[1].name, "(1 vCPU, 1GB RAM, 10GB, 20Mbps)", kExamples[1].config);
    example(kExamples[2].name, "(2 vCPU, 2GB RAM, 20GB, 40Mbps)", kExamples[2].config);
    example(kExamples[3].name, "(4 vCPU, 4GB RAM, 50GB, 100Mbps)", kExamples[3].config);

    console.outf("{}Calculate your price:{}\n", c.yellow, c.reset);
    console.writeOut("  korvel price --cpu 2 --ram 2G --storage 20G --bandwidth 40\n\n");
    console.outf("{}Formula:{}\n", c.yellow, c.reset);
    // The formula shows the tariffs in whole thousands, through thousands, which drops any
    // remainder.
    console.outf("  Price = (vCPU × {}) + (RAM_GB × {}) + (Storage_GB × {})\n", thousands(kPricePerVCPU),
                 thousands(kPricePerRAMGB), thousands(kPricePerStorageGB));
    console.outf("        + Extra bandwidth: (Mbps - {}) / {} × {}\n", kIncludedBandwidthMbps, kBandwidthStepMbps,
                 thousands(kPricePerBandwidthStep));
    console.writeOut("\n");
}

// "Standard: 2 vCPU, 2GB RAM, 20GB   = Rp 70.000/month", at the included bandwidth.
std::string exampleConfigLine(std::string_view label, const VPSConfig& config) {
    // RAM is shown in whole GB by integer division of ramMB by kMBPerGB.
    const std::string shape =
        fmt::format("{} vCPU, {}GB RAM, {}GB", config.vcpu, config.ramMB / kMBPerGB, config.storageGB);
    // The label is padded to 9, the width of "Standard:", so the shapes line up.
    return fmt::format("    {} {} = {}/month\n", padRight(label, 9), padRight(shape, 23),
                       formatIDR(knownPrice(config)));
}

}  // namespace

Parsed<PriceOptions> parsePrice(const Args& args) {
    PriceOptions options;
    // Only a bare `korvel price` shows the table; any argument at all, even an unknown option,
    // leads to a calculation.
    if (args.empty()) {
        options.showTable = true;
        return options;
    }
    // With HelpFlags::AreWords a help flag is not taken as a request for help here.
    const OptionScan scan = readOptions(args, priceOptions(), options, HelpFlags::AreWords);
    // Defaults are applied after the scan, to whatever config the options left, so `--cpu 2` alone
    // is priced with the default RAM, storage and bandwidth.
    applyConfigDefaults(options.config);
    return parsedFrom(scan, options);
}

Status runPrice(const PriceOptions& options, Console& console) {
    // showTable is set only by parsePrice for empty arguments; otherwise the calculation runs.
    if (!options.showTable) return printCalculation(console, options.config);
    if (console.writesDocument()) {
        console.writeDocument(priceListDocument());
        return {};
    }
    printPriceList(console);
    return {};
}

std::vector<OptionInfo> priceOptionInfo() {
    return infoOf(priceOptions());
}

// The EXAMPLE CONFIGS lines price each shape at the included bandwidth, so Standard and Pro show a
// different price here than in the price list, where kExamples gives them 40 and 100 Mbps.
std::vector<HelpSection> priceHelp() {
    return {
        {"USAGE",
         "    korvel price                    Show pricing table\n"
         "    korvel price [options]          Calculate price for specific config\n"},
        {"OPTIONS", optionLines(priceOptionInfo(), 25)},
        {"PRICING",
         tariffHelpLines() + fmt::format("    Bandwidth:  {} Mbps included FREE\n"
                                         "                +{} per additional {} Mbps\n",
                                         kIncludedBandwidthMbps, formatIDR(kPricePerBandwidthStep),
                                         kBandwidthStepMbps)},
        {"EXAMPLES",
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
         "    korvel price -c 4 -r 4G -s 50G -b 100\n"},
        {"PRICE FORMULA",
         fmt::format("    Price = (vCPU × {}) + (RAM_GB × {}) + (Storage_GB × {})\n"
                     "          + ((Bandwidth - {}) / {}) × {}\n",
                     thousands(kPricePerVCPU), thousands(kPricePerRAMGB), thousands(kPricePerStorageGB),
                     kIncludedBandwidthMbps, kBandwidthStepMbps, thousands(kPricePerBandwidthStep))},
        {"EXAMPLE CONFIGS",
         exampleConfigLine("Starter:", {1, 1024, 5, kIncludedBandwidthMbps}) +
             exampleConfigLine("Basic:", {1, 1024, 10, kIncludedBandwidthMbps}) +
             exampleConfigLine("Standard:", {2, 2048, 20, kIncludedBandwidthMbps}) +
             exampleConfigLine("Pro:", {4, 4096, 50, kIncludedBandwidthMbps})},
    };
}

}  // namespace korvel::cli

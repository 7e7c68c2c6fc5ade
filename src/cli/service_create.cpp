// `korvel service create`: the estimate, the question, and one order.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/client.hpp"
#include "api/billing_records.hpp"
#include "cli/format.hpp"
#include "cli/service.hpp"
#include "cli/wait.hpp"

namespace korvel::cli {
namespace {

// Prints back what will be ordered, with RAM in MB as it is sent. Name, image and region are shown
// exactly as the user gave them.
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

}  // namespace

// Help is checked before any network call. The estimate is priced locally, so a pricing error
// stops the command before the prompt appears.
Status serviceCreate(Console& console, const ServiceCreateOptions& options) {
    const Palette& c = console.palette();
    if (options.showHelp) {
        printHelpPage(console, serviceCreateHelp());
        return {};
    }
    const pricing::VPSConfig& config = options.config;
    const std::int64_t estimate =
        TRY(pricing::calculateVPSPrice(config.vcpu, config.ramMB, config.storageGB, config.bandwidthMbps));

    printOrderSummary(console, options, estimate);
    if (!console.options.assumeYes && !console.confirmPrompt("Create this VPS?")) {
        console.printInfo("Cancelled");
        return {};
    }

    // The client is built only after confirmation, so declining needs no authentication.
    api::Client client = TRY(api::newAuthenticatedClient());
    client.verbose = console.options.verboseOutput;
    client.traceSink = console.traceSink();
    // The order's answer names no VPS, so the wait finds the new one by its
    // name: whatever bore that name before the order is not it.
    std::vector<std::string> namesakes;
    // The ids already bearing the name are taken only when waiting. A failed lookup here stops the
    // command before any order is placed.
    if (options.wait.enabled) namesakes = TRY(idsNamed(client, options.name));
    console.printInfo("Creating VPS...");
    // Unlike the upgrade request, RAM goes in MB and the CPU count under "cpu".
    const nlohmann::json order = {
        {"bandwidth", config.bandwidthMbps}, {"cpu", config.vcpu},     {"image", options.image},
        {"name", options.name},              {"pay_method", "credits"}, {"ram", config.ramMB},
        {"region", options.region},          {"storage", config.storageGB},
    };
    auto body = client.post("/vps/order", order);
    if (!body) return failWrap("failed to create VPS", body.error());
    auto answer = api::decode<api::OrderResponse>(*body);
    if (!answer) return failWrap("failed to parse response", answer.error());
    const api::OrderData& data = answer->data;
    // Only the statuses "paid" and "provisioning" count as an order that will produce a VPS.
    const bool started = data.status == "paid" || data.status == "provisioning";
    // In JSON mode none of the branches below run, so a refusal is not turned into an error. With
    // --wait it still reaches the started check.
    if (console.options.jsonOutput) {
        console.writeOut(*body + "\n");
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
    } else if (!answer->success) {
        // Neither started nor invoiced: a refusal the user must not mistake
        // for an order.
        const std::string reason = answer->message.empty() ? "Failed to create VPS" : answer->message;
        console.printError("Failed: {}", reason);
        return fail("failed to create VPS: " + reason);
    }
    if (!options.wait.enabled) return {};
    // An unpaid order makes no VPS yet: waiting could only run out of time.
    if (!started) {
        // The message differs depending on whether an invoice exists, which tells the user whether
        // paying will create the VPS.
        return fail(data.invoiceURL.empty()
                        ? "not waiting for VPS '" + options.name + "': the order was not started"
                        : "not waiting for VPS '" + options.name + "': it is created once the invoice is paid");
    }
    // The wait has no id to go on, so it gets an empty id, the name, and the ids that bore the
    // name before the order, moved in.
    return waitForState(console, client, {"", options.name, "RUNNING", true, std::move(namesakes)},
                        {options.wait.timeout});
}

}  // namespace korvel::cli

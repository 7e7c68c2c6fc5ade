// `korvel credit add <N>`: an invoice that tops the credits up.
#include "api/billing.hpp"
#include "cli/commands/credit/credit.hpp"
#include "cli/dry_run.hpp"
#include "cli/format.hpp"
#include "common/text.hpp"
#include "pricing/pricing.hpp"
#include "common/json_fields.hpp"

namespace korvel::cli {
namespace {

constexpr std::int64_t kRupiahPerTyped = 1000;
constexpr std::int64_t kMinimumTopup = 50000;

const OptionList<CreditOptions>& addOptions() {
    static const OptionList<CreditOptions> list{dryRunOption(&CreditOptions::dryRun)};
    return list;
}

}  // namespace

// The words are read by position as they always were, once the options
// are taken out of them.
Parsed<CreditOptions> parseTopup(std::optional<std::string> amount, std::span<const std::string> words) {
    CreditOptions options{CreditAction::Add};
    OptionScan scan = readOptions(words, addOptions(), options);
    if (!amount && scan.words.empty()) {
        return std::unexpected(UsageError{"Usage: korvel credit add <amount>", Error("missing amount")});
    }
    options.amount = amount ? std::move(*amount) : scan.words.front();
    Parsed<CreditOptions> parsed = std::move(options);
    parsed.unknownOptions = std::move(scan.unknownOptions);
    return parsed;
}

std::vector<OptionInfo> creditAddOptionInfo() {
    return infoOf(addOptions());
}

std::optional<std::int64_t> typedAmount(std::string_view text) {
    const std::size_t digitsFrom = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
    if (digitsFrom == text.size() || text.find_first_not_of("0123456789", digitsFrom) != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    if (!pricing::scanInteger(text, value)) return std::nullopt;
    return value;
}

// The amount is checked before the login, so a mistyped amount is
// answered without a stored token.
Status addCredits(Console& console, const CreditOptions& options) {
    const Palette& c = console.palette();
    const std::string& typed = options.amount;
    const auto count = typedAmount(typed);
    if (!count) return fail("invalid amount: " + typed);
    const auto amount = pricing::checkedMul(*count, kRupiahPerTyped);
    if (*count < kMinimumTopup / kRupiahPerTyped) {
        console.printError("Minimum topup is 50K IDR (enter 50 or higher)");
        return fail("minimum topup is 50K");
    }
    // A wrapped product would ask for some other amount entirely.
    if (!amount) return fail("amount too large: " + typed);
    // A top-up looks nothing up first, so its dry run needs no login.
    if (options.dryRun) {
        showPlannedRequest(console, api::createTopupRequest(*amount));
        return {};
    }

    api::Client client = TRY(clientFor(console, kCreditAddNeeds));
    console.printInfo("Creating topup for {}...", formatIDR(*amount));
    const api::TopupData data = TRY(api::createTopup(client, *amount));
    if (console.options.jsonOutput) {
        console.writeOut(api::encode(data, true) + "\n");
        return {};
    }
    console.writeOut("\n");
    console.printSuccess("Topup invoice created!");
    console.outf("\n  {}Amount:{} {}\n", c.bold, c.reset, formatIDR(data.amount));
    console.outf("  {}Payment URL:{}\n", c.bold, c.reset);
    console.outf("  {}{}{}\n\n", c.cyan, terminalSafe(data.invoiceURL), c.reset);
    console.printInfo("Open the URL above to complete payment");
    if (console.writesDocument()) console.writeDocument(toJSON(data));
    return {};
}

}  // namespace korvel::cli

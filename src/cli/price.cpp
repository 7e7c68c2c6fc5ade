/*
 * Prices a VPS from its vCPU count, RAM, storage and bandwidth, and prints the tariff, a
 * calculation table or the command's help. cmdPrice routes the call: no arguments show the tariff,
 * a help flag as the first argument shows help, and anything else goes to calculateCustomPrice.
 * That function reads option and value pairs by hand, parses sizes through parseSize and counts
 * through scanInteger, fills in defaults for zeros, and prints each component beside
 * CalculateVPSPrice's total. The text readers accept Unicode blanks and stop at a line break, and
 * every sum and product wraps instead of overflowing.
 */
#include "cli/price.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "cli/output.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

// The tariff, rupiah per month.
constexpr std::int64_t pricePerVCPU = 20000;
constexpr std::int64_t pricePerRAMGB = 5000;
constexpr std::int64_t pricePerStorageGB = 1000;
// The first 20 Mbps cost nothing; each full 20 Mbps beyond them adds one step's price.
constexpr std::int64_t includedBandwidthMbps = 20;
constexpr std::int64_t bandwidthStepMbps = 20;
constexpr std::int64_t pricePerBandwidthStep = 20000;

// What the calculator prices when an option is missing or reads as 0.
constexpr std::int64_t defaultVCPU = 1;
// RAM defaults in megabytes, unlike storage, because calculateCustomPrice holds RAM in MB and
// storage in GB.
constexpr std::int64_t defaultRAMMB = 512;
constexpr std::int64_t defaultStorageGB = 5;
constexpr std::int64_t defaultBandwidthMbps = 20;

// Converts G sizes to MB in parseSize, and MB to GB for storage and billed RAM.
constexpr std::int64_t mbPerGB = 1024;

// Absurd sizes typed by a user must not trap or be undefined: 64-bit
// arithmetic here wraps around, two's complement.
std::int64_t wrappingMul(std::int64_t a, std::int64_t b) {
    // Unsigned multiplication is defined modulo 2^64, and since C++20 the conversion back to
    // signed is too. So 2^62 × 4 gives 0 rather than undefined behavior.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

bool startsWith(std::string_view s, std::size_t i, std::string_view prefix) {
    // substr clips at the end of the string, so a prefix that runs past the end simply fails to
    // match; i must not exceed the size.
    return s.substr(i, prefix.size()) == prefix;
}

// Byte length of the Unicode white-space character at `i`, or 0. Users paste
// sizes from documents, so no-break and typographic spaces count as blanks.
std::size_t spaceLength(std::string_view s, std::size_t i) {
    // Reads s[i], so the caller must ensure i < s.size().
    const auto b = static_cast<unsigned char>(s[i]);
    // Tab, line feed, vertical tab, form feed, carriage return and space.
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20) return 1;
    // U+0085 and U+00A0 take two bytes in UTF-8; the ones checked next take three.
    if (startsWith(s, i, "\u0085") || startsWith(s, i, "\u00A0")) return 2;
    if (startsWith(s, i, "\u1680") || startsWith(s, i, "\u2028") || startsWith(s, i, "\u2029") ||
        startsWith(s, i, "\u202F") || startsWith(s, i, "\u205F") || startsWith(s, i, "\u3000")) {
        return 3;
    }
    // U+2000..U+200A: E2 80 80..8A.
    if (startsWith(s, i, "\xE2\x80") && i + 2 < s.size()) {
        const auto last = static_cast<unsigned char>(s[i + 2]);
        if (last >= 0x80 && last <= 0x8A) return 3;
    }
    return 0;
}

std::string_view trimSpace(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t n = spaceLength(s, begin);
        if (n == 0) break;
        begin += n;
    }
    // Continuation bytes never start a white-space character, so stepping
    // byte by byte through other characters is safe.
    std::size_t end = begin;
    for (std::size_t i = begin; i < s.size();) {
        const std::size_t n = spaceLength(s, i);
        if (n > 0) {
            i += n;
        } else {
            end = ++i;
        }
    }
    return s.substr(begin, end - begin);
}

// Skips blanks between scanned items. A line break is not a blank here: it
// ends the scan, so nothing after it is read.
std::optional<std::size_t> skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        // Stopping here means a number followed by a line break is read without any suffix, so
        // "2\nG" gives 2.
        if (s[i] == '\n') return std::nullopt;
        const std::size_t n = spaceLength(s, i);
        if (n == 0) break;
        i += n;
    }
    return i;
}

struct ScannedInteger {
    std::int64_t value;
    std::size_t end;
};

// An optional sign and decimal digits starting at `i`. Nothing when there
// are no digits or the number does not fit in 64 bits.
std::optional<ScannedInteger> readInteger(std::string_view s, std::size_t i) {
    bool negative = false;
    // A leading sign is taken only once: "+5" is 5, "-5" is -5, and "--5" has no digits.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The magnitude may reach 2^63 for a negative number, so "-9223372036854775808" fits while the
    // same digits with no sign do not.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    const std::size_t digitsStart = i;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(s[i] - '0');
        // The check runs before multiplying, so magnitude × 10 + digit never passes the limit.
        // Once overflow is set, the remaining digits are still stepped over.
        if (magnitude > (limit - digit) / 10) overflow = true;
        if (!overflow) magnitude = magnitude * 10 + digit;
    }
    if (i == digitsStart || overflow) return std::nullopt;
    // 0 - magnitude is computed unsigned and wraps, and the cast gives the negative value,
    // including INT64_MIN.
    const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return ScannedInteger{value, i};
}

bool isGigabyteSuffix(std::string_view suffix) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    // Case is ignored, so "g", "G", "gb", "Gb" and "GB" all qualify; an empty suffix does not.
    if (suffix.size() == 1) return upper(suffix[0]) == 'G';
    return suffix.size() == 2 && upper(suffix[0]) == 'G' && upper(suffix[1]) == 'B';
}

void printRule(std::size_t width) {
    std::string rule;
    // Built from the multi-byte "─" character, so the string holds three bytes per column of
    // width.
    for (std::size_t i = 0; i < width; ++i) rule += "─";
    outf("{}\n", rule);
}

void printCalculationRow(std::string_view label, std::int64_t quantity, std::int64_t cost) {
    // The widths of 20, 10 and 12 match the header row that calculateCustomPrice writes.
    outf("  {} {:>10} {}\n", padRight(label, 20), quantity, padLeft(formatIDR(cost), 12));
}

}  // namespace

std::int64_t billableRAMGB(std::int64_t ramMB) {
    // Rounds up to whole GB, with at least 1: 512 MB bills 1 GB, 1536 MB bills 2, and 0 or a
    // negative size bills 1.
    std::int64_t ramGB = ramMB / mbPerGB;
    if (ramMB % mbPerGB > 0) ++ramGB;
    return std::max<std::int64_t>(ramGB, 1);
}

std::int64_t bandwidthCharge(std::int64_t bandwidthMbps) {
    if (bandwidthMbps <= includedBandwidthMbps) return 0;
    // Only full steps count: 40 Mbps is one step (20000), 39 Mbps is none, and 100 Mbps is four
    // (80000).
    const std::int64_t steps = (bandwidthMbps - includedBandwidthMbps) / bandwidthStepMbps;
    return wrappingMul(steps, pricePerBandwidthStep);
}

std::int64_t CalculateVPSPrice(std::int64_t cpu, std::int64_t ramMB, std::int64_t storageGB,
                               std::int64_t bandwidthMbps) {
    // With 2 vCPU, 2048 MB, 20 GB and 40 Mbps the total is 40000 + 10000 + 20000 + 20000 = 90000.
    std::int64_t price = wrappingMul(cpu, pricePerVCPU);
    price = wrappingAdd(price, wrappingMul(billableRAMGB(ramMB), pricePerRAMGB));
    price = wrappingAdd(price, wrappingMul(storageGB, pricePerStorageGB));
    return wrappingAdd(price, bandwidthCharge(bandwidthMbps));
}

std::int64_t parseSize(std::string_view text) {
    const std::string_view size = trimSpace(text);
    // Text that begins with no digits, or a number past 64 bits, gives 0, which the caller
    // replaces with its default.
    const auto number = readInteger(size, 0);
    if (!number) return 0;
    const auto suffixStart = skipBlanks(size, number->end);
    // A line break right after the number leaves it as plain megabytes.
    if (!suffixStart) return number->value;
    std::size_t suffixEnd = *suffixStart;
    while (suffixEnd < size.size() && spaceLength(size, suffixEnd) == 0) ++suffixEnd;
    const std::string_view suffix = size.substr(*suffixStart, suffixEnd - *suffixStart);
    // Only a G or GB suffix scales the number: "2G" gives 2048, while "512M" and "512" give 512,
    // and "1.5G" (suffix ".5G") gives 1.
    return isGigabyteSuffix(suffix) ? wrappingMul(number->value, mbPerGB) : number->value;
}

bool scanInteger(std::string_view text, std::int64_t& target) {
    // Blanks may come before the number, but a line break before it makes the scan fail.
    const auto start = skipBlanks(text, 0);
    if (!start) return false;
    const auto number = readInteger(text, *start);
    if (!number) return false;
    // target changes only on success, so a value that fails leaves whatever an earlier occurrence
    // set: "--cpu 4 --cpu x" prices 4 vCPU.
    target = number->value;
    return true;
}

Status cmdPrice(const Args& args) {
    if (args.empty()) {
        printPricingInfo();
        return {};
    }
    // Only the first argument is checked for help; a help flag anywhere else is skipped like any
    // unknown word.
    if (args.front() == "--help" || args.front() == "-h") {
        printPriceHelp();
        return {};
    }
    return calculateCustomPrice(args);
}

Status calculateCustomPrice(const Args& args) {
    std::int64_t cpu = 0, ramMB = 0, storageGB = 0, bandwidth = 0;
    // The bound i + 1 < size keeps a trailing option that has no value from being read, so it is
    // ignored.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        // The next argument is taken as the value whatever it looks like. So "--cpu --ram 2G"
        // spends "--ram" as the CPU value, which fails to scan, and "2G" is then skipped.
        if (option == "--cpu" || option == "-c") {
            scanInteger(value, cpu);
        } else if (option == "--ram" || option == "-r") {
            ramMB = parseSize(value);
        } else if (option == "--storage" || option == "-s") {
            // Storage is read as megabytes and then divided, so "20G" gives 20480 / 1024 = 20,
            // while a bare "20" gives 0 and takes the default.
            storageGB = parseSize(value) / mbPerGB;
        } else if (option == "--bandwidth" || option == "-b") {
            scanInteger(value, bandwidth);
        } else {
            // An unknown word advances the walk by one only, so the word after it is still read as
            // a possible option.
            continue;
        }
        ++i;  // the value is consumed with its option
    }
    // Only exact zeros take the defaults, whether the option was absent, failed to scan or was
    // typed as 0; negative values are priced as given.
    if (cpu == 0) cpu = defaultVCPU;
    if (ramMB == 0) ramMB = defaultRAMMB;
    if (storageGB == 0) storageGB = defaultStorageGB;
    if (bandwidth == 0) bandwidth = defaultBandwidthMbps;

    // Computed here only to show the billed GB; CalculateVPSPrice derives it again from ramMB.
    const std::int64_t ramGB = billableRAMGB(ramMB);
    const std::int64_t total = CalculateVPSPrice(cpu, ramMB, storageGB, bandwidth);

    outf("\n{}VPS Price Calculation{}\n", color::bold, color::reset);
    printRule(45);
    outf("  {} {} {}\n", padRight("Resource", 20), padLeft("Quantity", 10), padLeft("Cost", 12));
    printRule(45);
    // Each row's cost is computed the same way as its term in CalculateVPSPrice, so the rows add
    // up to the total.
    printCalculationRow("vCPU", cpu, wrappingMul(cpu, pricePerVCPU));
    printCalculationRow("RAM (GB)", ramGB, wrappingMul(ramGB, pricePerRAMGB));
    printCalculationRow("Storage (GB)", storageGB, wrappingMul(storageGB, pricePerStorageGB));
    outf("  {} {} {}\n", padRight("Bandwidth (Mbps)", 20), padLeft(fmt::format("{} (20 free)", bandwidth), 10),
         padLeft(formatIDR(bandwidthCharge(bandwidth)), 12));
    printRule(45);
    outf("  {} {} {}{}{}{}\n", padRight("Total/month", 20), padLeft("", 10), color::green, color::bold,
         padLeft(formatIDR(total), 12), color::reset);
    writeOut("\n");
    return {};
}

void printPricingInfo() {
    outf("\n{}Korvel VPS Pricing{}\n", color::bold, color::reset);
    printRule(55);
    writeOut("\n");
    outf("{}Pay-as-you-go pricing based on resources:{}\n\n", color::yellow, color::reset);
    const auto tariffLine = [](std::string_view label, const std::string& text) {
        outf("  {} {}\n", padRight(label, 25), text);
    };
    // The rates come from the constants above, while the bandwidth line and the formula text below
    // are fixed strings.
    tariffLine("vCPU", formatIDR(pricePerVCPU) + "/vCPU/month");
    tariffLine("RAM", formatIDR(pricePerRAMGB) + "/GB/month");
    tariffLine("Storage (SSD)", formatIDR(pricePerStorageGB) + "/GB/month");
    tariffLine("Bandwidth", "20 Mbps included FREE");
    tariffLine("", "+" + formatIDR(pricePerBandwidthStep) + " per additional 20 Mbps");

    writeOut("\n");
    outf("{}Example Configurations:{}\n\n", color::yellow, color::reset);
    const auto example = [](std::string_view name, std::string_view shape, std::int64_t monthly) {
        outf("  {}{}{} {}\n", color::cyan, name, color::reset, shape);
        outf("    → {}{}/month{}\n\n", color::green, formatIDR(monthly), color::reset);
    };
    // Published list prices; each equals the formula for its configuration.
    example("Starter", "(1 vCPU, 1GB RAM, 5GB, 20Mbps)", 30000);
    example("Basic", "(1 vCPU, 1GB RAM, 10GB, 20Mbps)", 35000);
    example("Standard", "(2 vCPU, 2GB RAM, 20GB, 40Mbps)", 90000);
    example("Pro", "(4 vCPU, 4GB RAM, 50GB, 100Mbps)", 230000);

    outf("{}Calculate your price:{}\n", color::yellow, color::reset);
    writeOut("  korvel price --cpu 2 --ram 2G --storage 20G --bandwidth 40\n\n");
    outf("{}Formula:{}\n", color::yellow, color::reset);
    writeOut("  Price = (vCPU × 20K) + (RAM_GB × 5K) + (Storage_GB × 1K)\n");
    writeOut("        + Extra bandwidth: (Mbps - 20) / 20 × 20K\n");
    writeOut("\n");
}

void printPriceHelp() {
    const char* cyan = color::cyan;
    const char* yellow = color::yellow;
    const char* reset = color::reset;
    // The fourteen arguments fill the raw string's seven colored pairs in order: the title in
    // cyan, then each of the six headings in yellow, each followed by reset.
    outf(R"({}korvel price{} - Calculate VPS pricing

{}USAGE:{}
    korvel price                    Show pricing table
    korvel price [options]          Calculate price for specific config

{}OPTIONS:{}
    --cpu, -c <count>        Number of vCPUs (default: 1)
    --ram, -r <size>         RAM size (e.g., 512M, 1G, 2G) (default: 512M)
    --storage, -s <size>     Storage size (e.g., 10G, 20G) (default: 5G)
    --bandwidth, -b <mbps>   Bandwidth in Mbps (default: 20)

{}PRICING:{}
    vCPU:       Rp 20.000/vCPU/month
    RAM:        Rp 5.000/GB/month
    Storage:    Rp 1.000/GB/month
    Bandwidth:  20 Mbps included FREE
                +Rp 20.000 per additional 20 Mbps

{}EXAMPLES:{}
    # Show pricing table
    korvel price

    # Calculate price for 2 vCPU, 2GB RAM, 20GB storage
    korvel price --cpu 2 --ram 2G --storage 20G

    # Calculate price with extra bandwidth (40 Mbps)
    korvel price --cpu 2 --ram 2G --storage 20G --bandwidth 40

    # Short form
    korvel price -c 4 -r 4G -s 50G -b 100

{}PRICE FORMULA:{}
    Price = (vCPU × 20K) + (RAM_GB × 5K) + (Storage_GB × 1K)
          + ((Bandwidth - 20) / 20) × 20K

{}EXAMPLE CONFIGS:{}
    Starter:  1 vCPU, 1GB RAM, 5GB    = Rp 30.000/month
    Basic:    1 vCPU, 1GB RAM, 10GB   = Rp 35.000/month
    Standard: 2 vCPU, 2GB RAM, 20GB   = Rp 70.000/month
    Pro:      4 vCPU, 4GB RAM, 50GB   = Rp 150.000/month
)",
         cyan, reset, yellow, reset, yellow, reset, yellow, reset, yellow, reset, yellow, reset, yellow, reset);
}

}  // namespace korvel::cli

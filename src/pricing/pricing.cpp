/*
 * Prices a VPS per month in whole units from its vCPU count, RAM, storage and bandwidth, and
 * parses size text such as "2 GB" into megabytes. Every product and sum is overflow-checked, so an
 * oversized configuration fails with "too large to price" instead of wrapping. The text helpers
 * treat UTF-8 Unicode white space as blanks, and a line break ends a scan. parseSize and
 * scanInteger share readInteger.
 */
#include "pricing/pricing.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace korvel::pricing {
namespace {

std::unexpected<Error> tooLarge(const std::string& what) {
    return fail("too large to price: " + what);
}

// substr clamps at the end, so a prefix running past the text compares shorter and fails; i must
// not exceed the size.
bool startsWith(std::string_view s, std::size_t i, std::string_view prefix) {
    return s.substr(i, prefix.size()) == prefix;
}

// Byte length of the Unicode white-space character at `i`, or 0. Users paste
// sizes from documents, so no-break and typographic spaces count as blanks.
std::size_t spaceLength(std::string_view s, std::size_t i) {
    // Requires i < s.size(). Tab through carriage return and space take one byte, U+0085 and
    // U+00A0 take two, and the remaining ones take three.
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20) return 1;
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
    // Returns the first non-blank position, possibly s.size(). '\n' is tested before spaceLength,
    // which would otherwise skip it as one-byte white space.
    while (i < s.size()) {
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
    // The negative limit is one larger, so -9223372036854775808 fits. The test is
    // magnitude*10+digit > limit rearranged to avoid wrapping, so "9223372036854775808" overflows
    // unless it is negative. A lone sign gives nullopt.
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    const std::size_t digitsStart = i;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(s[i] - '0');
        if (magnitude > (limit - digit) / 10) overflow = true;
        if (!overflow) magnitude = magnitude * 10 + digit;
    }
    if (i == digitsStart || overflow) return std::nullopt;
    const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return ScannedInteger{value, i};
}

// Accepts "g" or "gb" in any case; "MB", "GiB" or anything longer does not match.
bool isGigabyteSuffix(std::string_view suffix) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (suffix.size() == 1) return upper(suffix[0]) == 'G';
    return suffix.size() == 2 && upper(suffix[0]) == 'G' && upper(suffix[1]) == 'B';
}

}  // namespace

// Division truncates, and any remainder adds a whole GB. Zero or negative megabytes still bill 1
// GB.
std::int64_t billableRAMGB(std::int64_t ramMB) {
    std::int64_t ramGB = ramMB / kMBPerGB;
    if (ramMB % kMBPerGB > 0) ++ramGB;
    return std::max<std::int64_t>(ramGB, 1);
}

// The builtins report overflow instead of wrapping, and overflow becomes nullopt.
std::optional<std::int64_t> checkedMul(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) return std::nullopt;
    return difference;
}

// Costs are computed before any field is set, so a failure returns no partial price. Bandwidth is
// charged only above the included amount, per full step; integer division drops a partial step.
Result<MonthlyPrice> monthlyPrice(const VPSConfig& config) {
    MonthlyPrice price;
    price.ramGB = billableRAMGB(config.ramMB);
    const auto vcpuCost = checkedMul(config.vcpu, kPricePerVCPU);
    if (!vcpuCost) return tooLarge(std::to_string(config.vcpu) + " vCPU");
    const auto ramCost = checkedMul(price.ramGB, kPricePerRAMGB);
    if (!ramCost) return tooLarge(std::to_string(config.ramMB) + " MB of RAM");
    const auto storageCost = checkedMul(config.storageGB, kPricePerStorageGB);
    if (!storageCost) return tooLarge(std::to_string(config.storageGB) + " GB of storage");
    // Starting at 0 keeps the dereference below valid when bandwidth is within the included
    // amount.
    std::optional<std::int64_t> bandwidthCost = 0;
    if (config.bandwidthMbps > kIncludedBandwidthMbps) {
        const std::int64_t steps = (config.bandwidthMbps - kIncludedBandwidthMbps) / kBandwidthStepMbps;
        bandwidthCost = checkedMul(steps, kPricePerBandwidthStep);
        if (!bandwidthCost) return tooLarge(std::to_string(config.bandwidthMbps) + " Mbps of bandwidth");
    }
    price.vcpuCost = *vcpuCost;
    price.ramCost = *ramCost;
    price.storageCost = *storageCost;
    price.bandwidthCost = *bandwidthCost;

    // Once one addition overflows, total stays empty and the rest are skipped.
    std::optional<std::int64_t> total = price.vcpuCost;
    for (const std::int64_t cost : {price.ramCost, price.storageCost, price.bandwidthCost}) {
        if (total) total = checkedAdd(*total, cost);
    }
    if (!total) {
        return tooLarge(fmt::format("the monthly total of {} vCPU, {} MB of RAM, {} GB of storage and {} Mbps",
                                    config.vcpu, config.ramMB, config.storageGB, config.bandwidthMbps));
    }
    price.total = *total;
    return price;
}

Result<std::int64_t> calculateVPSPrice(std::int64_t cpu, std::int64_t ramMB, std::int64_t storageGB,
                                       std::int64_t bandwidthMbps) {
    const MonthlyPrice price = TRY(monthlyPrice({cpu, ramMB, storageGB, bandwidthMbps}));
    return price.total;
}

// Returns megabytes for a gigabyte suffix and the bare number otherwise: "512" and "512 MB" give
// 512. Text with no leading integer gives 0, not a failure. "2\nGB" gives 2 because the line break
// ends the scan.
Result<std::int64_t> parseSize(std::string_view text) {
    const std::string_view size = trimSpace(text);
    const auto number = readInteger(size, 0);
    if (!number) return 0;
    const auto suffixStart = skipBlanks(size, number->end);
    if (!suffixStart) return number->value;
    std::size_t suffixEnd = *suffixStart;
    while (suffixEnd < size.size() && spaceLength(size, suffixEnd) == 0) ++suffixEnd;
    const std::string_view suffix = size.substr(*suffixStart, suffixEnd - *suffixStart);
    if (!isGigabyteSuffix(suffix)) return number->value;
    const auto megabytes = checkedMul(number->value, kMBPerGB);
    if (!megabytes) return fail("size too large: " + std::string(text));
    return *megabytes;
}

// A leading line break or a missing number returns false and leaves target untouched. Text after
// the digits is ignored, so "42abc" sets 42.
bool scanInteger(std::string_view text, std::int64_t& target) {
    const auto start = skipBlanks(text, 0);
    if (!start) return false;
    const auto number = readInteger(text, *start);
    if (!number) return false;
    target = number->value;
    return true;
}

}  // namespace korvel::pricing

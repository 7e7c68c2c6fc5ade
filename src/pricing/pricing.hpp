// src/pricing/: the tariff and the monthly price of a configuration, with
// no input or output of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.hpp"

// The tariff and the monthly formula, with the readers for the sizes and
// counts that users type. Pure: nothing here prints. The arithmetic is
// checked: a value whose price does not fit in 64 bits is an error naming
// that value, never a wrapped total.
namespace korvel::pricing {

// Rupiah per month.
inline constexpr std::int64_t kPricePerVCPU = 20000;
inline constexpr std::int64_t kPricePerRAMGB = 5000;
inline constexpr std::int64_t kPricePerStorageGB = 1000;
inline constexpr std::int64_t kIncludedBandwidthMbps = 20;
inline constexpr std::int64_t kBandwidthStepMbps = 20;
inline constexpr std::int64_t kPricePerBandwidthStep = 20000;

// What a configuration gets when an option is missing or reads as 0.
inline constexpr std::int64_t kDefaultVCPU = 1;
inline constexpr std::int64_t kDefaultRAMMB = 512;
inline constexpr std::int64_t kDefaultStorageGB = 5;
inline constexpr std::int64_t kDefaultBandwidthMbps = 20;

inline constexpr std::int64_t kMBPerGB = 1024;

// A configuration in the formula's units.
struct VPSConfig {
    std::int64_t vcpu = 0;
    std::int64_t ramMB = 0;
    std::int64_t storageGB = 0;
    std::int64_t bandwidthMbps = 0;
};

// The monthly price item by item, as the calculator shows it.
struct MonthlyPrice {
    std::int64_t ramGB = 0;  // RAM as billed
    std::int64_t vcpuCost = 0;
    std::int64_t ramCost = 0;
    std::int64_t storageCost = 0;
    std::int64_t bandwidthCost = 0;
    std::int64_t total = 0;
};

// Validates nothing else: zero and negative values are priced as they are.
// Fails with "too large to price: ..." naming the value whose cost, or the
// total, does not fit in 64 bits.
Result<MonthlyPrice> monthlyPrice(const VPSConfig& config);

// Monthly price in rupiah of a VPS: vCPU count, RAM in MB, storage in GB,
// bandwidth in Mbps.
Result<std::int64_t> calculateVPSPrice(std::int64_t cpu, std::int64_t ramMB, std::int64_t storageGB,
                                       std::int64_t bandwidthMbps);

// 64-bit arithmetic that says when the exact result does not fit.
std::optional<std::int64_t> checkedMul(std::int64_t a, std::int64_t b);
std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b);
std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b);

// RAM as billed: whole GB rounded up, at least 1.
std::int64_t billableRAMGB(std::int64_t ramMB);

// A size typed by the user, in MB: "512", "512M", "2G", "2 gb". Anything
// after the number other than G/GB leaves the number as MB; text that does
// not start with a number in 64-bit range gives 0. Fails ("size too large:
// <text>") only when a size in GB has no 64-bit number of MB.
Result<std::int64_t> parseSize(std::string_view text);

// Reads a count: optional blanks, an optional sign, decimal digits, stopping
// at the first other character ("2.5" reads 2). Returns false and leaves
// `target` untouched when the text does not start with a number in 64-bit
// range.
bool scanInteger(std::string_view text, std::int64_t& target);

}  // namespace korvel::pricing

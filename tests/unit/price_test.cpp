#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "pricing/pricing.hpp"

using korvel::pricing::calculateVPSPrice;
using korvel::pricing::parseSize;
using korvel::pricing::scanInteger;

namespace {

constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();

struct PriceCase {
    std::int64_t cpu, ramMB, storageGB, bandwidth;
    std::int64_t want;
};

}  // namespace

TEST(calculateVPSPrice, TariffRoundingAndBandwidthSteps) {
    const PriceCase cases[] = {
        // The published configurations.
        {1, 512, 5, 20, 30000},
        {1, 1024, 10, 20, 35000},
        {2, 2048, 20, 20, 70000},
        {2, 2048, 20, 40, 90000},
        {4, 4096, 50, 20, 150000},
        {4, 4096, 50, 100, 230000},
        // Any part of a GB of RAM is billed as a whole GB.
        {1, 1025, 5, 20, 35000},
        {1, 1536, 5, 20, 35000},
        {1, 2048, 5, 20, 35000},
        {1, 1, 0, 20, 25000},
        // Zero or negative RAM is billed as 1 GB; no bandwidth charge at or below 20.
        {1, 0, 0, 0, 25000},
        {1, -4096, 0, -100, 25000},
        // Only complete 20 Mbps steps above the included 20 are charged.
        {1, 1024, 0, 21, 25000},
        {1, 1024, 0, 39, 25000},
        {1, 1024, 0, 40, 45000},
        {1, 1024, 0, 59, 45000},
        {1, 1024, 0, 60, 65000},
        {1, 1024, 0, 100, 105000},
        // vCPU and storage enter unchanged, negative included.
        {0, 1024, 0, 20, 5000},
        {-1, 1024, -5, 20, -20000},
        // The extremes that still fit.
        {maxInt / 20000, 0, 0, 0, maxInt / 20000 * 20000 + 5000},
        {minInt / 20000, 0, 0, 0, minInt / 20000 * 20000 + 5000},
        {0, 0, minInt / 1000, 0, minInt / 1000 * 1000 + 5000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calculateVPSPrice(c.cpu, c.ramMB, c.storageGB, c.bandwidth).value(), c.want)
            << c.cpu << ", " << c.ramMB << ", " << c.storageGB << ", " << c.bandwidth;
    }
}

TEST(calculateVPSPrice, ACostOrTotalBeyond64BitsIsAnErrorNamingTheValue) {
    const struct {
        std::int64_t cpu, ramMB, storageGB, bandwidth;
        std::string error;
    } cases[] = {
        {maxInt / 20000 + 1, 0, 0, 0, "too large to price: 461168601842739 vCPU"},
        {minInt, 0, 0, 0, "too large to price: -9223372036854775808 vCPU"},
        {1, maxInt, 0, 0, "too large to price: 9223372036854775807 MB of RAM"},
        {1, 0, maxInt / 1000 + 1, 0, "too large to price: 9223372036854776 GB of storage"},
        {1, 0, 0, maxInt, "too large to price: 9223372036854775807 Mbps of bandwidth"},
        // Each cost fits, their sum does not.
        {maxInt / 20000, 0, maxInt / 1000, 0,
         "too large to price: the monthly total of 461168601842738 vCPU, 0 MB of RAM, 9223372036854775 GB of "
         "storage and 0 Mbps"},
        {minInt / 20000, 0, minInt / 1000, 0,
         "too large to price: the monthly total of -461168601842738 vCPU, 0 MB of RAM, -9223372036854775 GB of "
         "storage and 0 Mbps"},
    };
    for (const auto& c : cases) {
        const auto price = calculateVPSPrice(c.cpu, c.ramMB, c.storageGB, c.bandwidth);
        ASSERT_FALSE(price) << c.error;
        EXPECT_EQ(price.error().text(), c.error);
    }
}

TEST(ParseSize, NumberThenOptionalGigabyteSuffix) {
    const std::pair<std::string, std::int64_t> cases[] = {
        {"512M", 512},
        {"512m", 512},
        {"512MB", 512},
        {"512", 512},
        {"1024", 1024},
        {"2G", 2048},
        {"2g", 2048},
        {"2gb", 2048},
        {"2Gb", 2048},
        {"2 GB", 2048},
        {"  2g  ", 2048},
        {"\t2G\n", 2048},
        {"+3G", 3072},
        {"-1G", -1024},
        {"-0G", 0},
        // The suffix is the whole run up to the next blank.
        {"1.5G", 1},
        {"2T", 2},
        {"2GiB", 2},
        {"2GBX", 2},
        {"2G X", 2048},
        {"2 G B", 2048},
        // Not a number at the start.
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"G", 0},
        {"-", 0},
        {"+-3G", 0},
        {"+ 3G", 0},
        {"0x10G", 0},
        // Outside the 64-bit range reads as nothing at all.
        {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775808", minInt},
        {"9223372036854775808", 0},
        {"-9223372036854775809G", 0},
        {"99999999999999999999999999G", 0},
        {"0000000000000000000000000002G", 2048},
        // The largest sizes in GB that still have a 64-bit number of MB.
        {"9007199254740991G", 9007199254740991 * 1024},
        {"-9007199254740992G", minInt},
        // Unicode blanks trim and separate like ASCII ones.
        {"\u00A02G\u3000", 2048},
        {"2\u2003GB", 2048},
        {"2\u00A0G", 2048},
        // A line break between number and suffix ends the scan.
        {"2\nG", 2},
        {"2 \r\nG", 2},
        {"2\rG", 2048},
        // Invalid UTF-8 is just another character.
        {"2\xffG", 2},
        {"2 \xff", 2},
        {"\xff" "2G", 0},
        {"2 G\xff", 2},
        {"2\xc3\xa9 G", 2},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parseSize(text).value(), want) << '"' << text << '"';
}

TEST(ParseSize, GigabytesWithoutA64BitNumberOfMegabytesAreAnError) {
    for (const std::string text : {"9007199254740992G", "9223372036854775807G", "-9007199254740993g", " 9007199254740992 GB "}) {
        const auto size = parseSize(text);
        ASSERT_FALSE(size) << text;
        EXPECT_EQ(size.error().text(), "size too large: " + text);
    }
}

TEST(ScanInteger, ReadsALeadingIntegerOrLeavesTheTarget) {
    constexpr std::int64_t untouched = 77;
    const std::pair<std::string, std::int64_t> cases[] = {
        {"2", 2},
        {"0", 0},
        {"2.5", 2},
        {"12abc", 12},
        {"+3", 3},
        {"-4", -4},
        {"  7 ", 7},
        {"\t8", 8},
        {"\u00A09", 9},
        {"0x10", 0},
        {"00000000000000000000042", 42},
        {"9223372036854775807", maxInt},
        {"-9223372036854775808", minInt},
        {"abc", untouched},
        {"", untouched},
        {"   ", untouched},
        {"-", untouched},
        {"+ 3", untouched},
        {"--3", untouched},
        {".5", untouched},
        {"\n2", untouched},
        {"\xff\xfe", untouched},
        {"9223372036854775808", untouched},
        {"-9223372036854775809", untouched},
        {"123456789012345678901234567890", untouched},
    };
    for (const auto& [text, want] : cases) {
        std::int64_t target = untouched;
        const bool read = scanInteger(text, target);
        EXPECT_EQ(target, want) << '"' << text << '"';
        EXPECT_EQ(read, want != untouched) << '"' << text << '"';
    }
}

/*
 * Measures how fast a large "/vps/list" answer decodes. vpsListBody builds the JSON text once,
 * before timing starts, and BM_DecodeVPSList decodes that same text into VPSListResponse on every
 * iteration. A failed decode ends the run with the decoder's error text. The run reports
 * throughput as body bytes per second and also shows the body's size.
 */
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "api/records.hpp"

namespace {

// A "/vps/list" answer shaped like the service's: every documented key, a
// few keys the client does not read, some names in non-Latin scripts and
// some servers without a node, address or domain yet.
std::string vpsListBody(int count) {
    static constexpr const char* statuses[] = {"RUNNING", "STOPPED", "PENDING", "SUSPENDED"};
    static constexpr const char* regions[] = {"id-jkt", "id-sby", "sg-sin"};
    static constexpr const char* displayNames[] = {"web server", "Basis data", "\xE6\xB5\x8B\xE8\xAF\x95 node",
                                                   "caf\xC3\xA9 backend"};
    std::string body = R"({"success":true,"data":[)";
    for (int i = 0; i < count; ++i) {
        // Putting a comma before each element except the first keeps the array valid JSON.
        if (i > 0) body += ',';
        // Servers 0, 7, 14 and so on get an empty node, public address and domain.
        const bool provisioned = i % 7 != 0;
        // Doubled braces are literal braces in fmt. For example, i = 5 gives id parts "0005" and
        // "9a0000000005", 6 vCPUs, 6144 RAM, and custom_domain_enabled 1, since 5 % 5 == 0.
        body += fmt::format(
            R"({{"id":"3f2a9c4e-{:04x}-4b1d-9e8f-{:012x}","name":"vm-{}","display_name":"{} {}",)"
            R"("status":"{}","vcpu":{},"ram":{},"storage":{},"storage_type":"NVMe","bandwidth":{},)"
            R"("price":{},"expired_at":"2025-{:02}-{:02}T08:30:00.000000Z","region":"{}",)"
            R"("node":"{}","ipv4_public":"{}","ipv4_local":"10.20.{}.{}","domain":"{}",)"
            R"("custom_domain_enabled":{},"custom_domain_price":15000,"image":"ubuntu-22.04",)"
            R"("user_id":{},"created_at":"2024-{:02}-{:02}T08:30:00.000000Z","tags":["prod","web"],)"
            R"("backup":{{"enabled":false,"schedule":null}}}})",
            i % 0x10000, 0x9a0000000000ULL + i, i, displayNames[i % 4], i, statuses[i % 4], 1 + i % 8,
            1024 * (1 + i % 16), 20 * (1 + i % 10), 100 * (1 + i % 10), 50000 + 25000 * (i % 12),
            1 + i % 12, 1 + i % 28, regions[i % 3], provisioned ? fmt::format("node-{:02}", i % 40) : "",
            provisioned ? fmt::format("103.87.{}.{}", i / 250 % 250, i % 250) : "", i / 250 % 250,
            i % 250, provisioned ? fmt::format("vm-{}.korvel.app", i) : "", i % 5 == 0 ? 1 : 0,
            1000 + i % 300, 1 + i % 12, 1 + i % 28);
    }
    body += "]}";
    return body;
}

void BM_DecodeVPSList(benchmark::State& state) {
    // The body is built outside the timed loop, so only decoding is measured.
    const std::string body = vpsListBody(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto decoded = korvel::api::decode<korvel::api::VPSListResponse>(body);
        if (!decoded) state.SkipWithError(decoded.error().text().c_str());
        benchmark::DoNotOptimize(decoded);
    }
    // Iterations times body size lets the report turn time into decode throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_DecodeVPSList)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

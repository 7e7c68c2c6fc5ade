/*
 * Runs each fuzz target's body, as an ordinary parameterized test, over every regular file in its
 * seed corpus and in its regressions directory under KORVEL_FUZZ_DIR. kTargets pairs the directory
 * name of each target with its function. INSTANTIATE_TEST_SUITE_P turns each entry into one test
 * named after that directory name. Each file is read whole as raw bytes and handed to the body, so
 * a saved failing input is replayed exactly as the fuzzer produced it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "targets.hpp"

namespace fs = std::filesystem;

namespace {

using Body = void (*)(const std::uint8_t*, std::size_t);

// The name picks both the corpus and regressions directories and the generated test name, so it
// must match those directory names.
struct Target {
    const char* name;
    Body body;
};

// gtest finds this overload by argument-dependent lookup, so a failing parameter is printed as its
// name rather than as raw struct bytes.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

// Every fuzz target's body over its committed seeds and the inputs that
// once broke it. A body aborts the test on a broken property.
const Target kTargets[] = {
    {"decode", korvel::fuzz::fuzzDecode},
    {"json_writer", korvel::fuzz::fuzzJSONWriter},
    {"size_count", korvel::fuzz::fuzzSizeAndCount},
    {"credentials", korvel::fuzz::fuzzCredentials},
    {"expiry", korvel::fuzz::fuzzExpiry},
    {"url", korvel::fuzz::fuzzURL},
    {"escape_detector", korvel::fuzz::fuzzEscapeDetector},
    {"server_message", korvel::fuzz::fuzzServerMessage},
    {"trace_mask", korvel::fuzz::fuzzTraceMask},
    {"http_answer", korvel::fuzz::fuzzHTTPAnswer},
    {"terminal_safe", korvel::fuzz::fuzzTerminalSafe},
    {"completion_quote", korvel::fuzz::fuzzCompletionQuote},
    {"websocket_frames", korvel::fuzz::fuzzWebSocketFrames},
};

// A missing directory yields an empty list rather than an error, and only regular files are taken.
// The order is whatever directory_iterator gives, which is unspecified.
std::vector<fs::path> inputsOf(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

class FuzzInputs : public testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, SeedsAndRegressionsHoldEveryProperty) {
    const fs::path root = KORVEL_FUZZ_DIR;
    const std::string name = GetParam().name;
    const auto seeds = inputsOf(root / "corpus" / name);
    // An empty seed corpus fails the test through EXPECT, yet the regressions still run. A missing
    // regressions directory is allowed.
    EXPECT_FALSE(seeds.empty()) << "no seed corpus for " << name;
    auto inputs = seeds;
    const auto regressions = inputsOf(root / "regressions" / name);
    inputs.insert(inputs.end(), regressions.begin(), regressions.end());
    for (const auto& path : inputs) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        // Binary mode and istreambuf_iterator keep every byte unchanged, including zero bytes and
        // carriage returns.
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        GetParam().body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

// The generator returns the target name as the test suffix, so each name in kTargets must be a
// valid gtest name: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace

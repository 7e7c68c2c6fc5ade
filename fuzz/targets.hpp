#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// The fuzz targets' bodies. Each takes any bytes and must neither crash,
// throw nor hang, and checks a property of what it ran: a broken property
// aborts, so the fuzzer keeps the input as a crash. The same bodies run in
// the unit tests over the committed corpus and the regression inputs.
namespace korvel::fuzz {

void fuzzDecode(const std::uint8_t* data, std::size_t size);
void fuzzJSONWriter(const std::uint8_t* data, std::size_t size);
void fuzzSizeAndCount(const std::uint8_t* data, std::size_t size);
void fuzzCredentials(const std::uint8_t* data, std::size_t size);
void fuzzExpiry(const std::uint8_t* data, std::size_t size);
void fuzzURL(const std::uint8_t* data, std::size_t size);
void fuzzEscapeDetector(const std::uint8_t* data, std::size_t size);
void fuzzServerMessage(const std::uint8_t* data, std::size_t size);
void fuzzTraceMask(const std::uint8_t* data, std::size_t size);
void fuzzHTTPAnswer(const std::uint8_t* data, std::size_t size);
void fuzzTerminalSafe(const std::uint8_t* data, std::size_t size);
void fuzzCompletionQuote(const std::uint8_t* data, std::size_t size);
void fuzzWebSocketFrames(const std::uint8_t* data, std::size_t size);

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace korvel::fuzz

#pragma once

// The ways the targets that replay a peer cut its bytes into reads: a
// reader must come to the same result however the network splits them.

#include <cstddef>
#include <string_view>
#include <vector>

namespace korvel::fuzz {

inline std::vector<std::string_view> whole(std::string_view text) {
    if (text.empty()) return {};
    return {text};
}

inline std::vector<std::string_view> byteByByte(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; i < text.size(); ++i) pieces.push_back(text.substr(i, 1));
    return pieces;
}

// Cuts where the input's own bytes say, so the fuzzer steers them.
inline std::vector<std::string_view> cutByContent(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = 1 + static_cast<unsigned char>(text[at]) % 61;
        pieces.push_back(text.substr(at, length));
        at += length;
    }
    return pieces;
}

}  // namespace korvel::fuzz

/*
 * Random hex text for tokens and identifiers, taken from OpenSSL's generator, with
 * std::random_device used if that fails.
 */
#include "ids.hpp"

#include <random>
#include <vector>

#include <openssl/rand.h>

#include "common/text.hpp"

namespace korvel::sandbox {

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
        std::random_device device;
        for (auto& b : raw) b = static_cast<unsigned char>(device());
    }
    return hexText(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

std::string newUUID() {
    const std::string hex = randomHex(16);
    // The five slices take 8, 4, 4, 4 and 12 characters, 32 in all.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

}  // namespace korvel::sandbox

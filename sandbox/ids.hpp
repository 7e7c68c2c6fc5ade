#pragma once

#include <cstddef>
#include <string>

namespace korvel::sandbox {

// Unpredictable hex text: issued tokens must not be guessable even here.
std::string randomHex(std::size_t bytes);

// A random identifier in the 8-4-4-4-12 form the service uses for VPS.
std::string newUUID();

}  // namespace korvel::sandbox

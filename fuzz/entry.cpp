// The libFuzzer entry of one target; the build names the target's body in
// KORVEL_FUZZ_BODY.
#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvel::fuzz::KORVEL_FUZZ_BODY(data, size);
    return 0;
}

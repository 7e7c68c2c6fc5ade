#pragma once

#include <cstdio>
#include <string_view>

#include <fmt/format.h>  // the API client formats its trace lines with it

namespace korvel::cli {

// Where the API client writes its request trace until it takes a sink of
// its own; Execute points it at the console's error stream.
inline std::FILE* traceStream = stderr;

inline void writeErr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), traceStream);
    std::fflush(traceStream);
}

}  // namespace korvel::cli

#pragma once

#include <regex>
#include <string>

namespace korvel::test {

// The colour sequences korvel writes, and the marks it puts before a line,
// byte for byte as a test expects them in its output.
namespace ansi {

inline const std::string kReset = "\033[0m";
inline const std::string kBold = "\033[1m";
inline const std::string kRed = "\033[31m";
inline const std::string kGreen = "\033[32m";
inline const std::string kYellow = "\033[33m";
inline const std::string kBlue = "\033[34m";
inline const std::string kCyan = "\033[36m";
// Back to the start of the line and clear it, as a progress line is redrawn.
inline const std::string kEraseLine = "\r\033[K";

inline const std::string kInfoMark = "\033[34m→ \033[0m";
inline const std::string kOkMark = "\033[32m✓ \033[0m";
inline const std::string kWarnMark = "\033[33m! \033[0m";
inline const std::string kErrorMark = "\033[31mError: \033[0m";
inline const std::string kDebugMark = "\033[36m[DEBUG] \033[0m";

}  // namespace ansi

// The text with every ANSI colour sequence ("ESC [ ... m") taken out.
inline std::string withoutColour(const std::string& text) {
    static const std::regex sgr("\033\\[[0-9;]*m");
    return std::regex_replace(text, sgr, "");
}

}  // namespace korvel::test

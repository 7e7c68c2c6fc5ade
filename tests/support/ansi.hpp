#pragma once

#include <regex>
#include <string>

namespace korvel::test {

// The text with every ANSI colour sequence ("ESC [ ... m") taken out.
inline std::string withoutColour(const std::string& text) {
    static const std::regex sgr("\033\\[[0-9;]*m");
    return std::regex_replace(text, sgr, "");
}

}  // namespace korvel::test

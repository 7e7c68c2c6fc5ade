// Help pages: their sections, and the one renderer that colours them.
#pragma once

#include <string>
#include <vector>

#include "cli/console.hpp"

namespace korvel::cli {

// One block of a help page. In the body a command in backticks is shown in
// cyan; a section without a heading is a plain paragraph.
struct HelpSection {
    std::string heading;
    std::string body;  // whole lines, each ending in a newline
};

// A help page: "<title> - <summary>", then its sections, each after an
// empty line.
struct HelpPage {
    std::string title;
    std::string summary;
    std::vector<HelpSection> sections;
    const char* titleColor = color::cyan;
};

// The one place help colours are applied: the title in its colour, headings
// yellow with a colon, backticked commands cyan.
std::string renderHelp(const HelpPage& page, bool colour);

void printHelpPage(Console& console, const HelpPage& page);

}  // namespace korvel::cli

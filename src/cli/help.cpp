// Rendering a help page, with or without colour.
#include "cli/help.hpp"

namespace korvel::cli {
namespace {

// Backticks come in pairs; an unpaired one is kept as it is.
std::string renderBody(std::string_view body, bool colour) {
    std::string out;
    while (!body.empty()) {
        const auto open = body.find('`');
        const auto close = open == std::string_view::npos ? open : body.find('`', open + 1);
        if (close == std::string_view::npos) break;
        out.append(body.substr(0, open));
        out += paint(colour, color::cyan, body.substr(open + 1, close - open - 1));
        body.remove_prefix(close + 1);
    }
    out.append(body);
    return out;
}

}  // namespace

std::string renderHelp(const HelpPage& page, bool colour) {
    std::string text = paint(colour, page.titleColor, page.title) + " - " + page.summary + "\n";
    for (const auto& section : page.sections) {
        text += "\n";
        if (!section.heading.empty()) text += paint(colour, color::yellow, section.heading + ":") + "\n";
        text += renderBody(section.body, colour);
    }
    return text;
}

void printHelpPage(Console& console, const HelpPage& page) {
    console.writeOut(renderHelp(page, console.colour));
}

}  // namespace korvel::cli

// Writes the manual page korvel.1 at build time from the same help pages
// that `korvel help` prints, so the two cannot drift apart.
// Usage: korvel-manpage <output> <version> <date>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cli/command_table.hpp"
#include "common/text.hpp"

namespace {

using korvel::cli::HelpPage;
using korvel::cli::HelpSection;

// One line of help text as roff: backslashes and hyphens escaped, a leading
// control character defused, every character beyond ASCII named by its
// code point (the page then needs no input encoding), and `commands` bold.
std::string roffLine(std::string_view line) {
    std::string out;
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out += "\\&";
    bool bold = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = korvel::utf8SequenceLength(line, i);
            if (length == 0) {
                out += "\\[uFFFD]";
                ++i;
                continue;
            }
            std::uint32_t point = byte & (0x7f >> length);
            for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (line[i + k] & 0x3f);
            out += fmt::format("\\[u{:04X}]", point);
            i += length;
            continue;
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '`') {
            out += bold ? "\\fR" : "\\fB";
            bold = !bold;
        } else {
            out += c;
        }
        ++i;
    }
    if (bold) out += "\\fR";
    return out;
}

// The body keeps its own layout: help texts are aligned in columns.
std::string roffBody(std::string_view body) {
    std::string out = ".nf\n";
    while (!body.empty()) {
        const auto end = body.find('\n');
        out += roffLine(body.substr(0, end)) + "\n";
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
    }
    return out + ".fi\n";
}

// A roff argument in double quotes, its text escaped as a help line is. Not
// named "quoted": for a std::string argument, lookup would take std::quoted.
std::string roffQuoted(std::string_view text) {
    std::string out(1, '"');
    out += roffLine(text);
    out += '"';
    return out;
}

// A command's page: its title as a subsection, each of its sections as a
// bold heading over the text.
std::string commandPage(const HelpPage& page) {
    std::string out = ".SS " + roffQuoted(page.title + " - " + page.summary) + "\n";
    for (const HelpSection& section : page.sections) {
        out += ".PP\n";
        if (!section.heading.empty()) out += ".B " + roffQuoted(section.heading) + "\n";
        out += roffBody(section.body);
    }
    return out;
}

std::string manualPage(const std::string& version, const std::string& date) {
    const HelpPage main = korvel::cli::mainHelpPage(false);
    std::string out =
        ".TH KORVEL 1 " + roffQuoted(date) + " " + roffQuoted("korvel " + version) + " \"User Commands\"\n";
    out += ".SH NAME\nkorvel \\- " + roffLine(main.summary) + "\n";
    out += ".SH SYNOPSIS\n.B korvel\n.I command\n.RI [ subcommand ]\n.RI [ options ]\n";
    for (const HelpSection& section : main.sections) {
        if (section.heading == "USAGE") continue;
        out += section.heading.empty() ? ".SH \"SEE ALSO\"\n" : ".SH " + roffQuoted(section.heading) + "\n";
        out += roffBody(section.body);
    }
    out += ".SH \"COMMAND REFERENCE\"\n";
    for (const auto& command : korvel::cli::commandTable()) {
        out += commandPage(command.helpPage());
        if (command.subcommandPages == nullptr) continue;
        for (const HelpPage& page : command.subcommandPages()) out += commandPage(page);
    }
    out += ".SH ENVIRONMENT\n"
           ".TP\n.B KORVEL_API_URL\nThe API base URL, in place of the one in \\fI~/.korvel/config.json\\fR or the built\\-in one.\n"
           ".TP\n.B KORVEL_COLOR\nAuto, always or never, as \\fB\\-\\-color\\fR takes them; the option wins.\n"
           ".TP\n.B KORVEL_TOKEN\nThe access token for every command, in place of the credentials file.\n"
           ".TP\n.B NO_COLOR\nWhen set and not empty, no colour codes are written.\n"
           ".SH FILES\n"
           ".TP\n.I ~/.korvel/credentials\nThe stored login, written by \\fBkorvel auth\\fR and removed by \\fBkorvel auth logout\\fR.\n"
           ".TP\n.I ~/.korvel/config.json\nOptional settings; \\fBapi_url\\fR sets the API base URL.\n"
           ".TP\n.I ~/.korvel/completion\\-cache.json\nVPS names for completion, kept for 60 seconds.\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: korvel-manpage <output> <version> <date>\n", stderr);
        return 2;
    }
    const std::string page = manualPage(argv[2], argv[3]);
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

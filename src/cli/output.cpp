#include "cli/output.hpp"

#include <algorithm>
#include <cctype>

namespace korvel::cli {

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), outStream);
}

void writeErr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), errStream);
    std::fflush(errStream);
}

void flushOut() {
    std::fflush(outStream);
}

void writeStatusLine(const char* prefix, std::string_view message) {
    std::string line(prefix);
    line.append(message).push_back('\n');
    writeOut(line);
}

void writeDebugLine(std::string_view message) {
    writeStatusLine("\033[36m[DEBUG] \033[0m", message);
}

void writeErrorLine(std::string_view message) {
    // Keep the console order sensible when both streams go to one terminal.
    flushOut();
    std::string line("\033[31mError: \033[0m");
    line.append(message).push_back('\n');
    writeErr(line);
}

namespace {

// Reads one line (without its newline); end of input or an error ends it.
std::string readLine(std::FILE* in) {
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string firstWord(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return std::string(line.substr(start, end - start));
}

}  // namespace

bool confirmPrompt(std::string_view message) {
    outf("{} [y/N]: ", message);
    flushOut();
    std::string answer = firstWord(readLine(inStream));
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y";
}

std::string formatIDR(std::int64_t amount) {
    // Work on the unsigned magnitude so the most negative amount has one too.
    const std::uint64_t magnitude = amount < 0 ? 0 - static_cast<std::uint64_t>(amount)
                                               : static_cast<std::uint64_t>(amount);
    const std::string digits = std::to_string(magnitude);
    std::string out = amount < 0 ? "Rp -" : "Rp ";
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out.push_back('.');
        out.append(digits, i, 3);
    }
    return out;
}

std::string formatDate(std::string_view dateTime) {
    return std::string(dateTime.substr(0, 10));
}

}  // namespace korvel::cli

/*
 * Wraps the output, error and input streams that commands talk through. Every write first erases a
 * live status line drawn on standard error, so that line never mixes with real text. In document
 * modes, plain text goes to standard error so standard output holds only the document. In JSON and
 * YAML modes the first error is kept instead of printed. Secrets and confirmations are read from
 * the input stream, with echo turned off on a terminal.
 */
#include "cli/console.hpp"

#include "config/profile.hpp"

#include <algorithm>
#include <cctype>

#include <termios.h>
#include <unistd.h>

namespace korvel::cli {
namespace {

// Reads one line (without its newline); end of input or an error ends it.
std::string readLine(std::FILE* in) {
    // End of input with nothing read gives an empty line, which confirmPrompt treats as "no".
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Leading blanks are skipped and the word ends at the next blank, so "  Yes please" gives "Yes".
// An all-blank line gives an empty word.
std::string firstWord(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return std::string(line.substr(start, end - start));
}

}  // namespace

Console::Console(std::FILE* out, std::FILE* err, std::FILE* in) : out_(out), err_(err), in_(in) {}

// When writesDocument() is true, this text goes to err_, leaving out_ for what writeDocument
// prints.
void Console::writeOut(std::string_view text) {
    clearLiveLine();
    std::fwrite(text.data(), 1, text.size(), writesDocument() ? err_ : out_);
}

void Console::writeDocument(const Document& document) {
    clearLiveLine();
    const std::string text = renderDocument(document, output, tableView);
    std::fwrite(text.data(), 1, text.size(), out_);
}

// Standard error is flushed on every write, so a message shows at once even though standard output
// is still buffered.
void Console::writeErr(std::string_view text) {
    clearLiveLine();
    std::fwrite(text.data(), 1, text.size(), err_);
    std::fflush(err_);
}

void Console::flushOut() {
    std::fflush(out_);
}

// Back to the start of the line and erase it: the line is redrawn whole each
// time, and a shorter text leaves nothing of a longer one behind.
constexpr std::string_view kEraseLine = "\r\033[K";

// The colour choice is made per stream, from whether that stream is a terminal. When plain text is
// rerouted to standard error, it takes the error stream's choice.
void Console::useColour(ColourMode mode) {
    colourMode_ = mode;
    errorColour = colourOn(mode, environment, ::isatty(::fileno(err_)) == 1);
    // What would go to standard output goes to standard error instead.
    colour = writesDocument() ? errorColour : colourOn(mode, environment, ::isatty(::fileno(out_)) == 1);
}

// Only table output redraws. A colour mode other than Auto counts as a terminal even when standard
// output is redirected.
bool Console::redrawsOnOut() const {
    if (output != OutputFormat::Table) return false;
    return colourMode_ != ColourMode::Auto || ::isatty(::fileno(out_)) == 1;
}

bool Console::liveLineAllowed() const {
    return !options.quietOutput && ::isatty(::fileno(err_)) == 1;
}

// The line starts with the erase sequence and has no newline, so the next draw overwrites it in
// place. The flag lets clearLiveLine erase it before other output.
void Console::drawLiveLine(std::string_view text) {
    // What the command printed so far belongs above the line, not after it.
    flushOut();
    std::string line(kEraseLine);
    line.append(terminalSafe(text));
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
    liveLineShown_ = true;
}

// The flag is cleared before writing, so a second call writes nothing.
void Console::clearLiveLine() {
    if (!liveLineShown_) return;
    liveLineShown_ = false;
    std::fwrite(kEraseLine.data(), 1, kEraseLine.size(), err_);
    std::fflush(err_);
}

std::function<void(std::string_view)> Console::traceSink() {
    return [this](std::string_view text) { writeTrace(text); };
}

// terminalSafe is applied to each line on its own and the newlines are put back, so multi-line
// traces keep their breaks. For example, "a\nb" becomes "a", "\n", "b". A trailing newline is kept
// and adds no empty line after it.
void Console::writeTrace(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        shown += terminalSafe(text.substr(start, end - start));
        if (end < text.size()) shown += '\n';
        start = end + 1;
    }
    writeErr(shown);
}

// With colour off the text comes back unchanged. With colour on it is wrapped as code, text,
// reset.
std::string paint(bool colour, const char* code, std::string_view text) {
    if (!colour) return std::string(text);
    std::string painted(code);
    painted.append(text).append(color::reset);
    return painted;
}

void Console::statusLine(const char* code, std::string_view mark, std::string_view message) {
    if (!options.quietOutput) taggedLine(code, mark, message);
}

// The tagged line goes through writeOut, so in document modes it lands on standard error as well.
void Console::taggedLine(const char* code, std::string_view tag, std::string_view message) {
    std::string line = paint(code, tag);
    line.append(message).push_back('\n');
    writeOut(line);
}

// In JSON and YAML output only the first error is kept in shownError_ and later ones are dropped.
// In other formats, standard output is flushed first so the error appears after what was already
// printed.
void Console::errorLine(std::string_view message) {
    if (output == OutputFormat::Json || output == OutputFormat::Yaml) {
        if (!shownError_) shownError_ = std::string(message);
        return;
    }
    // Keep the console order sensible when both streams go to one terminal.
    flushOut();
    std::string line = cli::paint(errorColour, color::red, "Error: ");
    line.append(message).push_back('\n');
    writeErr(line);
}

Result<std::string> Console::profileName() const {
    return config::chosenProfile(options.profileWord);
}

// The message passes through terminalSafe, unlike errorLine, which writes its message as given.
void Console::warnOnErr(std::string_view message) {
    flushOut();
    std::string line = cli::paint(errorColour, color::yellow, "! ");
    line.append(terminalSafe(message)).push_back('\n');
    writeErr(line);
}

// Only "y" after lowercasing counts as agreement, so "Y" agrees while "yes", an empty answer or
// end of input declines.
bool Console::confirmPrompt(std::string_view message) {
    outf("{} [y/N]: ", message);
    flushOut();
    std::string answer = firstWord(readLine(in_));
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y";
}

// On a terminal with noInput set, it fails before prompting. Echo is turned off only when the
// terminal settings could be read, and they are restored before any return. TCSAFLUSH also
// discards input typed before the change. With a limit of 4, "abcd" is accepted, while a fifth
// byte before the newline fails and leaves the rest unread.
Result<std::string> Console::readSecret(std::string_view prompt, std::size_t limit) {
    const int fd = ::fileno(in_);
    const bool terminal = ::isatty(fd) == 1;
    if (terminal && options.noInput) return failOfKind(ErrorKind::Usage, "no input allowed: pipe the token in");
    termios saved{};
    const bool quiet = terminal && ::tcgetattr(fd, &saved) == 0;
    if (terminal) writeErr(prompt);
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &silent);
    }
    std::string line;
    bool tooLong = false;
    int c;
    while ((c = std::fgetc(in_)) != EOF && c != '\n') {
        if (line.size() == limit) {
            tooLong = true;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (quiet) ::tcsetattr(fd, TCSAFLUSH, &saved);
    // Echo was off, so the user's Enter moved no line, and this newline does it instead.
    if (terminal) writeErr("\n");
    if (tooLong) return failOfKind(ErrorKind::Usage, "the token is longer than " + std::to_string(limit) + " bytes");
    // A trailing carriage return from CRLF input is dropped, so the secret does not end in "\r".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// --yes agrees without asking. noInput prints the refusal and returns a usage error. A declined
// prompt prints "Cancelled" and returns false rather than an error.
Result<bool> Console::confirm(std::string_view question) {
    if (options.assumeYes) return true;
    if (options.noInput) {
        constexpr std::string_view kRefusal = "confirmation required: pass --yes";
        printError("{}", kRefusal);
        return std::unexpected(failShown(std::string(kRefusal)).error().withKind(ErrorKind::Usage));
    }
    if (confirmPrompt(question)) return true;
    printInfo("Cancelled");
    return false;
}

}  // namespace korvel::cli

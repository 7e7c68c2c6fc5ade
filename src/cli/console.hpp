#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "cli/colour.hpp"
#include "cli/output.hpp"
#include "common/error.hpp"
#include "common/text.hpp"

namespace korvel::cli {

namespace color {
inline constexpr const char* reset = "\033[0m";
inline constexpr const char* bold = "\033[1m";
inline constexpr const char* red = "\033[31m";
inline constexpr const char* green = "\033[32m";
inline constexpr const char* yellow = "\033[33m";
inline constexpr const char* blue = "\033[34m";
inline constexpr const char* cyan = "\033[36m";
}  // namespace color

// The colour codes as one run writes them: the ANSI codes, or empty texts
// when no colour is wanted, so a format keeps its colour arguments and
// prints the same text without the escapes.
struct Palette {
    const char* reset;
    const char* bold;
    const char* red;
    const char* green;
    const char* yellow;
    const char* blue;
    const char* cyan;
};

inline constexpr Palette kColourPalette{color::reset, color::bold,   color::red, color::green,
                                        color::yellow, color::blue, color::cyan};
inline constexpr Palette kPlainPalette{"", "", "", "", "", "", ""};

// `code`, the text and a reset; the bare text when colour is off.
std::string paint(bool colour, const char* code, std::string_view text);

// An argument of a status or error line as it is written: a text (a name,
// a status, a refusal) may have come from the service or a web host, so it
// is made safe for the terminal; numbers, literals and the colour codes of a
// palette (`const char*`, this program's own) pass unchanged.
template <typename Arg>
auto shownArg(Arg&& arg) {
    using Plain = std::decay_t<Arg>;
    if constexpr (std::is_same_v<Plain, std::string> || std::is_same_v<Plain, std::string_view>) {
        return terminalSafe(arg);
    } else {
        return Plain(std::forward<Arg>(arg));
    }
}

// The line `format` makes of the arguments, each shown by shownArg.
template <typename... Args>
std::string formatShown(fmt::format_string<Args...> format, Args&&... args) {
    auto shown = std::make_tuple(shownArg(std::forward<Args>(args))...);
    const auto formatted = [&](auto&... each) {
        return fmt::vformat(fmt::string_view(format), fmt::make_format_args(each...));
    };
    return std::apply(formatted, shown);
}

// The options that may stand before or after the command words.
struct GlobalOptions {
    bool jsonOutput = false;
    bool quietOutput = false;
    bool assumeYes = false;
    bool verboseOutput = false;
    // --color's word as typed; colourMode judges it, with KORVEL_COLOR.
    std::optional<std::string> colorWord;
    // Standard input is never read for an answer: a question fails instead.
    bool noInput = false;
    // -o's word as typed; the router judges it.
    std::optional<std::string> outputWord;
    // --profile's name as typed; none when not given. An empty name given
    // is kept apart from none, so that it can be refused.
    std::optional<std::string> profileWord;
};

// What this build is and where its releases come from; main fills it in
// from the build settings.
struct BuildIdentity {
    std::string version;
    std::string buildDate;
    std::string commit;
    std::string webHost;          // host[:port] publishing the manifest and executables
    std::string updatePublicKey;  // base64 of the release signing key; empty: no self-update
};

// Everything a command may say or ask: the three streams, the global
// options, and the build identity. One lives for one run; tests point the
// streams at memory.
class Console {
public:
    Console(std::FILE* out, std::FILE* err, std::FILE* in);

    GlobalOptions options;
    BuildIdentity build;
    // Table unless -o chose another. Under a format that writes a document,
    // everything written for a person goes to standard error, and standard
    // output carries the document alone.
    OutputFormat output = OutputFormat::Table;
    // The columns and header of a table or of tab-separated rows.
    TableView tableView;
    // Off: not one colour code is written to standard output, by the help
    // renderer, the status lines or anything that takes its codes from
    // palette().
    bool colour = true;
    // The same for standard error's error and warning marks.
    bool errorColour = true;
    // What useColour weighs besides the mode.
    ColourEnvironment environment;

    // Decides both streams' colour for `mode`, each by whether it is a
    // terminal, as colourOn does.
    void useColour(ColourMode mode);

    // Whether a line on standard output may be redrawn in place with
    // carriage returns (the login countdown). Not under Auto when standard
    // output is no terminal: a log then gets each state on a line of its own.
    bool redrawsOnOut() const;

    const Palette& palette() const { return colour ? kColourPalette : kPlainPalette; }

    void writeOut(std::string_view text);
    void writeErr(std::string_view text);
    void flushOut();

    bool writesDocument() const { return cli::writesDocument(output); }
    // The profile this run acts on ("" for the default), read afresh from
    // --profile, KORVEL_PROFILE and the stored choice each time.
    Result<std::string> profileName() const;
    // The command's answer as data, in the chosen format, on standard output.
    void writeDocument(const Document& document);
    // The first error line a command showed itself, kept rather than
    // written under -o json and yaml, where the error object says it.
    const std::optional<std::string>& shownError() const { return shownError_; }

    // Formatted print to standard output. The format must be a literal, so
    // text from outside (names, server messages) can only ever be an argument.
    template <typename... Args>
    void outf(fmt::format_string<Args...> format, Args&&... args) {
        writeOut(fmt::format(format, std::forward<Args>(args)...));
    }

    // Green tick, blue arrow, yellow mark: silenced by --quiet. These and the
    // lines below show their text arguments through shownArg.
    template <typename... Args>
    void printSuccess(fmt::format_string<Args...> format, Args&&... args) {
        statusLine(color::green, "✓ ", formatShown(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void printInfo(fmt::format_string<Args...> format, Args&&... args) {
        statusLine(color::blue, "→ ", formatShown(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void printWarn(fmt::format_string<Args...> format, Args&&... args) {
        statusLine(color::yellow, "! ", formatShown(format, std::forward<Args>(args)...));
    }

    // Only with --verbose, on standard output.
    template <typename... Args>
    void printDebug(fmt::format_string<Args...> format, Args&&... args) {
        if (options.verboseOutput) {
            taggedLine(color::cyan, "[DEBUG] ", formatShown(format, std::forward<Args>(args)...));
        }
    }

    // The red error line on standard error; --quiet does not silence it.
    template <typename... Args>
    void printError(fmt::format_string<Args...> format, Args&&... args) {
        errorLine(formatShown(format, std::forward<Args>(args)...));
    }

    // The yellow mark and the text on standard error: something the user
    // must know that is not the command's output. --quiet does not silence
    // it. The text is shown as terminalSafe makes it.
    void warnOnErr(std::string_view message);

    // Asks "<message> [y/N]: " and reads one answer; only "y" (any case) is yes.
    bool confirmPrompt(std::string_view message);

    // The one question a command asks before it changes something. With
    // --yes it is not asked and the answer is yes. With --no-input (and no
    // --yes) it is not asked either: the red line "confirmation required:
    // pass --yes" is shown and the error returned is already shown.
    // Otherwise it is asked as confirmPrompt asks it, and a no is answered
    // with the info line "Cancelled" (silenced by --quiet, as every info
    // line). On a no or a failure the command sends nothing more; a no
    // succeeds. What a command shows before its question only when it is
    // asked (a price, a warning), it prints itself under willAsk(); what it
    // shows with --yes too (an order summary) it prints unconditionally
    // before this.
    Result<bool> confirm(std::string_view question);
    bool willAsk() const { return !options.assumeYes && !options.noInput; }

    // A secret from standard input: its first line, without the line end
    // and at most `limit` bytes. From a terminal `prompt` is shown on
    // standard error and nothing typed is echoed; under --no-input a
    // terminal is never read.
    Result<std::string> readSecret(std::string_view prompt, std::size_t limit);

    // `code` followed by the text and a reset, or the bare text without colour.
    std::string paint(const char* code, std::string_view text) const { return cli::paint(colour, code, text); }

    // Hands the API client's request trace to standard error as it comes,
    // through writeTrace.
    std::function<void(std::string_view)> traceSink();

    // Request trace lines on standard error. They quote answers and server
    // errors, so each line is shown as terminalSafe makes it; only the line
    // ends stay real.
    void writeTrace(std::string_view text);

    // A line redrawn in place on standard error (a spinner, a progress
    // bar). Only worth drawing when standard error is a terminal and
    // --quiet is off; anything written to either stream clears it first, so
    // it never runs into a real line. The text is shown as terminalSafe
    // makes it: it names a VPS and its status.
    bool liveLineAllowed() const;
    void drawLiveLine(std::string_view text);
    void clearLiveLine();

private:
    void statusLine(const char* code, std::string_view mark, std::string_view message);
    void taggedLine(const char* code, std::string_view tag, std::string_view message);
    void errorLine(std::string_view message);

    std::FILE* out_;
    std::FILE* err_;
    std::FILE* in_;
    bool liveLineShown_ = false;
    ColourMode colourMode_ = ColourMode::Always;
    std::optional<std::string> shownError_;
};

}  // namespace korvel::cli

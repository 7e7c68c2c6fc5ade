#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

// The words every command is written in: its arguments, the options its
// parse gives, and the usage error it gives instead.
namespace korvel::cli {

using Args = std::vector<std::string>;

// Arguments that do not make a command: the red line to show (none when
// empty), whether the command's help page comes first, and the error that
// the run returns.
struct UsageError {
    std::string message;
    Error error;
    bool showHelp = false;
    // The words asked for the help page: it is all that happens, and the
    // run succeeds.
    bool helpAsked = false;
    // The word that named no subcommand, for the command layer to suggest
    // the one meant; empty for any other error.
    std::string unknownSubcommand = {};
};

// An argument that looked like an option of none the command reads, and
// the option it most likely meant (empty when none is close).
struct UnknownOption {
    std::string word;
    std::string suggestion;

    bool operator==(const UnknownOption&) const = default;
};

// What a parse gives: the options or the usage error, and beside either
// the unknown options it passed over, for the command layer to warn about
// before it runs or reports.
template <typename Options>
class Parsed : public std::expected<Options, UsageError> {
public:
    using std::expected<Options, UsageError>::expected;

    // The same answer for a command whose options are a wider type (a
    // subcommand's in its family's variant), the notes kept.
    template <typename Wider>
    Parsed<Wider> widened() && {
        Parsed<Wider> wide = this->has_value() ? Parsed<Wider>(std::move(**this))
                                               : Parsed<Wider>(std::unexpected(std::move(this->error())));
        wide.unknownOptions = std::move(unknownOptions);
        return wide;
    }

    std::vector<UnknownOption> unknownOptions;
};

bool isHelpFlag(std::string_view arg);

// Whether a help flag stands anywhere among the words.
bool anyHelpFlag(std::span<const std::string> words);

// A parse's answer to a help flag among the words of a command that changes
// something: the help, never the change.
std::unexpected<UsageError> helpWanted();

// "Unknown <family> subcommand: <word>", the word kept for a suggestion.
std::unexpected<UsageError> refuseSubcommand(std::string_view family, const std::string& word);

// A failure the command has already told in its own red line: the run ends
// with status 1 and nothing is added to that line.
std::unexpected<Error> failShown(std::string what);
bool alreadyShown(const Error& error);

// A failure over a mistyped word, carrying the word meant: the run's end
// prints "did you mean <meant>?" after the error's own line, so the lines
// the mistake always gets come first. An empty `meant` carries nothing.
std::unexpected<Error> failSuggesting(Error error, std::string meant);
// The line to print after the error's, or empty.
std::string suggestionLine(const Error& error);

}  // namespace korvel::cli

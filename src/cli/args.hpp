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
};

template <typename Options>
using Parsed = std::expected<Options, UsageError>;

bool isHelpFlag(std::string_view arg);

// Whether a help flag stands anywhere among the words.
bool anyHelpFlag(std::span<const std::string> words);

// A parse's answer to a help flag among the words of a command that changes
// something: the help, never the change.
std::unexpected<UsageError> helpWanted();

// A failure the command has already told in its own red line: the run ends
// with status 1 and nothing is added to that line.
std::unexpected<Error> failShown(std::string what);
bool alreadyShown(const Error& error);

}  // namespace korvel::cli

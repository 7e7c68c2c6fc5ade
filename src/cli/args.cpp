#include "cli/args.hpp"

#include <algorithm>

namespace korvel::cli {

bool isHelpFlag(std::string_view arg) {
    return arg == "-h" || arg == "--help";
}

bool anyHelpFlag(std::span<const std::string> words) {
    return std::any_of(words.begin(), words.end(), [](const std::string& word) { return isHelpFlag(word); });
}

std::unexpected<UsageError> helpWanted() {
    UsageError usage;
    usage.helpAsked = true;
    return std::unexpected(std::move(usage));
}

std::unexpected<UsageError> refuseSubcommand(std::string_view family, const std::string& word) {
    UsageError usage{"Unknown " + std::string(family) + " subcommand: " + word, Error("unknown subcommand: " + word)};
    usage.unknownSubcommand = word;
    return std::unexpected(std::move(usage));
}

namespace {

// The mark of an error whose message is already on the screen.
struct ShownToUser {};

// The word the user most likely meant by the one refused.
struct Suggestion {
    std::string meant;
};

}  // namespace

std::unexpected<Error> failShown(std::string what) {
    return std::unexpected(Error(std::move(what)).withDetail(ShownToUser{}));
}

std::unexpected<Error> failSuggesting(Error error, std::string meant) {
    if (meant.empty()) return std::unexpected(std::move(error));
    return std::unexpected(error.withDetail(Suggestion{std::move(meant)}));
}

std::string suggestionLine(const Error& error) {
    const Suggestion* suggestion = error.detail<Suggestion>();
    return suggestion == nullptr ? "" : "did you mean " + suggestion->meant + "?";
}

bool alreadyShown(const Error& error) {
    // Only the error itself: one that wraps it adds words still to be shown.
    return error.cause() == nullptr && error.detail<ShownToUser>() != nullptr;
}

}  // namespace korvel::cli

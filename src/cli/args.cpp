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

namespace {

// The mark of an error whose message is already on the screen.
struct ShownToUser {};

}  // namespace

std::unexpected<Error> failShown(std::string what) {
    return std::unexpected(Error(std::move(what)).withDetail(ShownToUser{}));
}

bool alreadyShown(const Error& error) {
    // Only the error itself: one that wraps it adds words still to be shown.
    return error.cause() == nullptr && error.detail<ShownToUser>() != nullptr;
}

}  // namespace korvel::cli

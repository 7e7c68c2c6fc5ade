/*
 * Turns the --color word or KORVEL_COLOR into a mode, then decides for each stream whether that
 * mode, NO_COLOR and TERM let it colour.
 */
#include "cli/colour.hpp"

#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

namespace korvel::cli {
namespace {

// An unset variable and an empty one read the same, so an empty KORVEL_COLOR counts as unset.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::optional<ColourMode> modeNamed(std::string_view word) {
    if (word == "always") return ColourMode::Always;
    if (word == "never") return ColourMode::Never;
    if (word == "auto") return ColourMode::Auto;
    return std::nullopt;
}

// `source` names where the word stood. For example, --color yes gives "Invalid --color value
// 'yes': use auto, always or never".
std::expected<ColourMode, UsageError> modeFrom(std::string_view source, const std::string& word) {
    if (const auto mode = modeNamed(word)) return *mode;
    return std::unexpected(UsageError{
        fmt::format("Invalid {} value '{}': use auto, always or never", source, word), Error("invalid color: " + word)});
}

}  // namespace

ColourEnvironment processColourEnvironment() {
    return {variable("KORVEL_COLOR"), variable("NO_COLOR"), variable("TERM")};
}

std::expected<ColourMode, UsageError> colourMode(const std::optional<std::string>& option,
                                                 const ColourEnvironment& environment) {
    // When --color is given, KORVEL_COLOR is not read at all, even if its word is invalid.
    if (option) return modeFrom("--color", *option);
    if (!environment.korvelColor.empty()) return modeFrom("KORVEL_COLOR", environment.korvelColor);
    return ColourMode::Always;
}

bool colourOn(ColourMode mode, const ColourEnvironment& environment, bool terminal) {
    // NO_COLOR is checked before the mode, so it overrides even Always.
    if (!environment.noColor.empty()) return false;
    switch (mode) {
        case ColourMode::Always: return true;
        case ColourMode::Never: return false;
        case ColourMode::Auto: return terminal && environment.term != "dumb";
    }
    // Reached only for a value outside the three named modes.
    return false;
}

}  // namespace korvel::cli

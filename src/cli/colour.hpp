// The colour decision: --color, KORVEL_COLOR, NO_COLOR and TERM, weighed in
// one place for each stream a run writes to.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "cli/args.hpp"

namespace korvel::cli {

enum class ColourMode { Always, Never, Auto };

// What the decision reads of the process's environment. main fills it in;
// a console in a test keeps it empty and so colours as the default does,
// whatever the test's own environment holds.
struct ColourEnvironment {
    std::string korvelColor;  // KORVEL_COLOR; empty when unset
    std::string noColor;      // NO_COLOR
    std::string term;         // TERM
};

ColourEnvironment processColourEnvironment();

// The mode --color's word names, else KORVEL_COLOR's (an empty one counts
// as unset), else Always. A word other than auto, always or never is a
// usage error naming where it stood and the words accepted.
std::expected<ColourMode, UsageError> colourMode(const std::optional<std::string>& option,
                                                 const ColourEnvironment& environment);

// Whether a stream is written in colour. NO_COLOR set to any non-empty text
// wins over everything (no-color.org); Auto colours only a terminal, and
// never one whose TERM is "dumb".
bool colourOn(ColourMode mode, const ColourEnvironment& environment, bool terminal);

}  // namespace korvel::cli

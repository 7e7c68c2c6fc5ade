#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/colour.hpp"

namespace korvel::cli {
namespace {

// One stream's colour from --color, KORVEL_COLOR, NO_COLOR, TERM and
// whether the stream is a terminal; "error" when the words name no mode.
TEST(ColourDecision, OptionThenVariableThenAlwaysAndNoColorOverAll) {
    const struct {
        std::optional<std::string> option;
        std::string korvelColor, noColor, term;
        bool terminal;
        std::string want;  // "on", "off" or the usage error's line
    } cases[] = {
        // Neither: always, as before the option existed.
        {std::nullopt, "", "", "xterm", false, "on"},
        {std::nullopt, "", "", "dumb", false, "on"},
        {std::nullopt, "", "1", "xterm", true, "off"},
        // The variable alone.
        {std::nullopt, "never", "", "xterm", true, "off"},
        {std::nullopt, "auto", "", "xterm", true, "on"},
        {std::nullopt, "auto", "", "xterm", false, "off"},
        {std::nullopt, "auto", "", "dumb", true, "off"},
        {std::nullopt, "always", "", "dumb", false, "on"},
        // The option wins over the variable, a bad one included.
        {"always", "never", "", "xterm", false, "on"},
        {"never", "always", "", "xterm", true, "off"},
        {"auto", "always", "", "xterm", false, "off"},
        {"auto", "never", "", "xterm", true, "on"},
        {"auto", "", "", "", true, "on"},
        {"auto", "", "", "dumb", true, "off"},
        {"never", "purple", "", "xterm", true, "off"},
        // NO_COLOR wins over everything; set but empty it counts as unset.
        {"always", "always", "1", "xterm", true, "off"},
        {"auto", "", "yes", "xterm", true, "off"},
        {"always", "", "", "xterm", false, "on"},
        // Words are whole and lower case.
        {"Always", "", "", "xterm", true, "Invalid --color value 'Always': use auto, always or never"},
        {"", "always", "", "xterm", true, "Invalid --color value '': use auto, always or never"},
        {"yes", "", "1", "xterm", true, "Invalid --color value 'yes': use auto, always or never"},
        {std::nullopt, "on", "", "xterm", true, "Invalid KORVEL_COLOR value 'on': use auto, always or never"},
    };
    for (const auto& c : cases) {
        const ColourEnvironment environment{c.korvelColor, c.noColor, c.term};
        const auto mode = colourMode(c.option, environment);
        const std::string got = !mode ? mode.error().message : colourOn(*mode, environment, c.terminal) ? "on" : "off";
        EXPECT_EQ(got, c.want) << c.option.value_or("(none)") << " KORVEL_COLOR=" << c.korvelColor
                               << " NO_COLOR=" << c.noColor << " TERM=" << c.term << " terminal=" << c.terminal;
    }
}

}  // namespace
}  // namespace korvel::cli

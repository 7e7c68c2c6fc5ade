#include "cli/options.hpp"

namespace korvel::cli {

bool OptionInfo::matches(std::string_view word) const {
    return word == longName || (!shortName.empty() && word == shortName);
}

std::string OptionInfo::synopsis() const {
    std::string text(longName);
    if (!shortName.empty()) text.append(", ").append(shortName);
    if (takesValue()) text.append(" <").append(valueName).append(">");
    return text;
}

std::string optionLines(std::span<const OptionInfo> options, std::size_t column) {
    std::string text;
    for (const auto& option : options) {
        const std::string synopsis = option.synopsis();
        text += "    " + synopsis;
        text.append(synopsis.size() < column ? column - synopsis.size() : 1, ' ');
        text += option.help + "\n";
    }
    return text;
}

}  // namespace korvel::cli

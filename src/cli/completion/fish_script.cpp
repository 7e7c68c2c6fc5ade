// The fish script: a switch over the typed words.
#include "cli/completion/script_parts.hpp"

namespace korvel::cli::scripts {
namespace {

// An option's value, from the words it may take: the switch over the word
// before the cursor that opens the function.
std::string fishValueSwitch(const CompletionModel& model) {
    // With no option that takes fixed or fetched values there is no switch at all, and the
    // function opens straight at the loop over typed words.
    if (model.values.empty()) return "";
    std::string text =
        "    # An option's value, from the words it may take.\n"
        "    switch (commandline -opc)[-1]\n";
    // Each option gets one case listing its long and short spelling. The trailing return makes the
    // value list the whole answer, so command words are never offered in a value's place.
    for (const ValueWords& value : model.values) {
        text += "        case " + joined(value.options) + "\n";
        // An entry carries either fixed words or a fetched request. Fixed words are printed one
        // per line. Otherwise the names are asked of korvel with standard error dropped, so a
        // failed request prints nothing.
        if (value.fetched.empty()) {
            text += "            printf '%s\\n' " + joined(value.words) + "\n";
        } else {
            text += "            command korvel __complete " + value.fetched + " 2>/dev/null\n";
        }
        text += "            return\n";
    }
    return text + "    end\n";
}

}  // namespace

// One fish function is called on each Tab. It runs the value switch on the word before the cursor,
// then gathers the typed words without global options or their values, then dispatches on the
// first word. The closing `complete -f` turns file completion off, so only these words are ever
// offered.
std::string fishScript(const CompletionModel& model) {
    const std::string ind = "    ";
    std::string text =
        "# korvel completion for fish. Install it with:\n"
        "#   korvel completion fish > ~/.config/fish/completions/korvel.fish\n"
        "\n"
        "function __korvel_candidates\n" +
        fishValueSwitch(model) +
        "    # The words typed before the cursor; global options may stand\n"
        "    # anywhere, so they never count as words.\n"
        "    set -l args\n"
        "    set -l skip 0\n"
        "    for word in (commandline -opc)[2..-1]\n"
        "        # The value of a global option that takes one is no word either.\n"
        "        if test $skip -eq 1\n"
        "            set skip 0\n"
        "            continue\n"
        "        end\n"
        "        switch $word\n" +
        (model.globalValueOptions.empty() ? std::string()
                                          : "            case " + joined(model.globalValueOptions) + "\n"
                                            "                set skip 1\n") +
        "            case " + joined(model.globalOptions) + "\n"
        "            case '*'\n"
        "                set -a args $word\n"
        "        end\n"
        "    end\n"
        "    set -l n (count $args)\n"
        "    set -l cands\n"
        "    set -l options\n"
        "    set -l fetch\n"
        "    if test $n -eq 0\n"
        "        set cands " + joined(commandWords(model)) + "\n"
        "    else\n"
        "        switch \"$args[1]\"\n";
    // Each command becomes a case over its word and aliases. Its options stay set whatever
    // follows. Its fixed arguments and fetched names are set only while it is the sole typed word
    // ($n is 1), so nothing is offered for a second argument.
    for (const auto& node : model.commands) {
        const std::string body = ind + ind + ind + ind;
        text += ind + ind + ind + "case " + joined(node.names) + "\n";
        if (!node.options.empty()) text += body + "set options " + joined(node.options) + "\n";
        if (!node.arguments.empty()) text += body + "test $n -eq 1; and set cands " + joined(node.arguments) + "\n";
        if (!node.fetched.empty()) text += body + "test $n -eq 1; and set fetch " + node.fetched + "\n";
        std::string subs;
        for (const auto& sub : node.subcommands) {
            // A subcommand with neither options nor fetched names gets no case. Its own word
            // already completes through the parent's arguments.
            if (sub.options.empty() && sub.fetched.empty()) continue;
            subs += body + ind + "case " + sub.names.front() + "\n";
            if (!sub.options.empty()) subs += body + ind + ind + "set options " + joined(sub.options) + "\n";
            // The subcommand's fetched names apply to the word after it, so they are set only
            // while two words are typed, for example "dns add" followed by the name.
            if (!sub.fetched.empty()) subs += body + ind + ind + "test $n -eq 2; and set fetch " + sub.fetched + "\n";
        }
        // The inner switch is written only when at least one subcommand contributes, so no empty
        // switch reaches the script.
        if (!subs.empty()) text += body + "switch \"$args[2]\"\n" + subs + body + "end\n";
    }
    // When the word under the cursor starts with "-", only the command's options and the global
    // ones are printed. Otherwise the fixed candidates come first, then any fetched names.
    text +=
        "        end\n"
        "    end\n"
        "    if string match -q -- '-*' (commandline -ct)\n"
        "        printf '%s\\n' $options " + joined(model.globalOptions) + "\n"
        "        return\n"
        "    end\n"
        "    printf '%s\\n' $cands\n"
        "    # fish escapes what it inserts, so a name with blanks stays one word.\n"
        "    test -n \"$fetch\"; and command korvel __complete $fetch 2>/dev/null\n"
        "end\n"
        "\n"
        "complete -c korvel -f -a '(__korvel_candidates)'\n";
    return text;
}

}  // namespace korvel::cli::scripts

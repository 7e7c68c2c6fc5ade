// The parts the scripts share, and the choice of script by shell.
#include "cli/completion/script.hpp"

#include "cli/completion/script_parts.hpp"

namespace korvel::cli::scripts {

// Separates the words with a single blank, for example {"ls", "list"} gives "ls list". An empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// The separator goes only between words, so {"ls", "list"} with "|" gives the case pattern
// "ls|list".
std::string joinedWith(const std::vector<std::string>& words, std::string_view separator) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += separator;
        text += word;
    }
    return text;
}

// Only the first name of each node is used, so aliases complete after their command but are never
// offered before any word is typed.
std::vector<std::string> commandWords(const CompletionModel& model) {
    std::vector<std::string> words;
    words.reserve(model.commands.size());
    for (const auto& node : model.commands) words.push_back(node.names.front());
    return words;
}

// Writes the body that follows word gathering. It expects the args array and the cands, options
// and fetch variables to exist already. Options apply at any depth. Fixed arguments and the
// command's fetch apply only when the count is 1. A subcommand's fetch applies only when the count
// is 2.
std::string posixDispatch(const CompletionModel& model, const ShellDialect& sh) {
    const std::string ind = "    ";
    std::string text;
    text += ind + "if ((" + sh.count + " == 0)); then\n";
    text += ind + ind + sh.set("cands", commandWords(model)) + "\n";
    text += ind + "else\n";
    text += ind + ind + "case " + sh.arg(0) + " in\n";
    for (const auto& node : model.commands) {
        text += ind + ind + "(" + joinedWith(node.names, "|") + ")\n";
        const std::string body = ind + ind + ind;
        if (!node.options.empty()) text += body + sh.set("options", node.options) + "\n";
        if (!node.arguments.empty()) text += body + "((" + sh.count + " == 1)) && " + sh.set("cands", node.arguments) + "\n";
        if (!node.fetched.empty()) text += body + "((" + sh.count + " == 1)) && fetch=" + node.fetched + "\n";
        std::string subs;
        for (const auto& sub : node.subcommands) {
            // Subcommands with nothing to offer are left out, so an inner case is written only
            // when it has at least one branch.
            if (sub.options.empty() && sub.fetched.empty()) continue;
            subs += body + "(" + sub.names.front() + ")\n";
            if (!sub.options.empty()) subs += body + ind + sh.set("options", sub.options) + "\n";
            if (!sub.fetched.empty()) subs += body + ind + "((" + sh.count + " == 2)) && fetch=" + sub.fetched + "\n";
            subs += body + ind + ";;\n";
        }
        if (!subs.empty()) text += body + "case " + sh.arg(1) + " in\n" + subs + body + "esac\n";
        text += body + ";;\n";
    }
    text += ind + ind + "esac\n";
    text += ind + "fi\n";
    return text;
}

std::string globalOptionPattern(const CompletionModel& model) {
    return joinedWith(model.globalOptions, "|");
}

// The `((i++))` moves the caller's loop index past the option's value, so for "--color always" the
// word "always" is never taken as a command word. The caller's loop variable must be named i.
std::string globalValueSkip(const CompletionModel& model) {
    if (model.globalValueOptions.empty()) return "";
    return "        (" + joinedWith(model.globalValueOptions, "|") + ") ((i++)) ;;\n";
}

// Every branch ends in `return 0`, so once a value is offered the command dispatch after it never
// runs. The caller wraps these lines in a case over the word before the cursor.
std::string valueCases(const CompletionModel& model, const std::function<std::string(const ValueWords&)>& offer) {
    std::string text;
    for (const ValueWords& value : model.values) {
        text += "    (" + joinedWith(value.options, "|") + ")\n";
        text += "        " + offer(value) + "\n";
        text += "        return 0 ;;\n";
    }
    return text;
}

}  // namespace korvel::cli::scripts

namespace korvel::cli {

// The model is rebuilt on every call. Bash is written both for its own case and for any value
// outside the switch.
std::string completionScript(CompletionShell shell) {
    const CompletionModel model = completionModel();
    switch (shell) {
        case CompletionShell::Zsh: return scripts::zshScript(model);
        case CompletionShell::Fish: return scripts::fishScript(model);
        case CompletionShell::Bash: break;
    }
    return scripts::bashScript(model);
}

}  // namespace korvel::cli

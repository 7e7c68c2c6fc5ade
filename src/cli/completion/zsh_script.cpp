// The zsh script: the case statement bash has, in zsh's spelling.
#include "cli/completion/script_parts.hpp"

namespace korvel::cli::scripts {

// zsh arrays start at 1, so the i-th typed word is args[i+1]. The `-}` default turns an unset
// element into an empty string instead of an error. The `set` helper spells a list as
// name=(words).
std::string zshScript(const CompletionModel& model) {
    const ShellDialect sh{
        [](int i) { return "\"${args[" + std::to_string(i + 1) + "]-}\""; },
        "${#args}",
        [](std::string_view name, const std::vector<std::string>& words) {
            return std::string(name) + "=(" + joined(words) + ")";
        },
    };
    // The (f) flag splits the output of `__complete` at newlines only, so a name with blanks stays
    // one element. compadd runs only when at least one name came back. The word loop starts at 2
    // because words[1] is "korvel", and it stops before CURRENT so the word being typed is never
    // counted.
    std::string text =
        "#compdef korvel\n"
        "# korvel completion for zsh. Load it with: source <(korvel completion zsh)\n"
        "\n"
        "# compadd quotes what it inserts, so a name with blanks stays one word.\n"
        "_korvel_names() {\n"
        "    local -a names\n"
        "    names=(${(f)\"$(command korvel __complete $1 2>/dev/null)\"})\n"
        "    (( ${#names} )) && compadd -- \"${names[@]}\"\n"
        "}\n"
        "\n"
        "_korvel() {\n"
        "    local -a args cands options\n"
        "    local fetch= i cur=${words[CURRENT]}\n"
        "    # An option's value, from the words it may take.\n"
        "    case ${words[CURRENT-1]} in\n" +
        valueCases(model,
                   [](const ValueWords& value) {
                       // A fetched request wins over fixed words. The model fills at most one of
                       // them per entry.
                       if (!value.fetched.empty()) return "_korvel_names " + value.fetched;
                       return "compadd -- " + joined(value.words);
                   }) +
        "    esac\n"
        "    # Global options may stand anywhere, so they never count as words.\n"
        "    for ((i = 2; i < CURRENT; i++)); do\n"
        "        case ${words[i]} in\n" +
        globalValueSkip(model) +
        "        (" + globalOptionPattern(model) + ") ;;\n"
        "        (*) args+=(\"${words[i]}\") ;;\n"
        "        esac\n"
        "    done\n";
    text += posixDispatch(model, sh);
    // After dispatch, a word starting with "-" gets options only. The last lines load compinit
    // when compdef is not yet defined, so sourcing the script also works in a shell that never set
    // up completion.
    text +=
        "    if [[ $cur == -* ]]; then\n"
        "        compadd -- \"${options[@]}\" " + joined(model.globalOptions) + "\n"
        "        return 0\n"
        "    fi\n"
        "    (( ${#cands} )) && compadd -- \"${cands[@]}\"\n"
        "    [[ -n $fetch ]] && _korvel_names $fetch\n"
        "    return 0\n"
        "}\n"
        "\n"
        "(( $+functions[compdef] )) || { autoload -Uz compinit && compinit; }\n"
        "compdef _korvel korvel\n";
    return text;
}

}  // namespace korvel::cli::scripts

// The bash script: a case statement over the typed words, and names the
// korvel it calls has already quoted for the quote the user opened.
#include "cli/completion/script_parts.hpp"

namespace korvel::cli::scripts {

// Builds the bash script around the shared dispatch. Before the typed words are gathered, a case
// on the word before the cursor completes an option's value, either from korvel by kind or from
// fixed words.
std::string bashScript(const CompletionModel& model) {
    // args is read 0-based with an empty default and counted with ${#args[@]}. Lists become one
    // single-quoted, blank-joined string that compgen -W splits.
    const ShellDialect sh{
        [](int i) { return "\"${args[" + std::to_string(i) + "]-}\""; },
        "${#args[@]}",
        [](std::string_view name, const std::vector<std::string>& words) {
            return std::string(name) + "='" + joined(words) + "'";
        },
    };
    // cands, options and fetch are locals, so every Tab starts from empty. _korvel_names passes
    // the kind of name first, then bash, the opened quote and the dequoted prefix to __complete.
    std::string text =
        "# korvel completion for bash. Load it with: source <(korvel completion bash)\n"
        "\n"
        "# The typed word without its shell quoting, to compare with names as\n"
        "# the service gives them.\n"
        "_korvel_dequote() {\n"
        "    local word=$1 out= i c\n"
        "    case $word in\n"
        "    \\'*) out=${word#\\'} ;;\n"
        "    \\\"*)\n"
        "        word=${word#\\\"}\n"
        "        for ((i = 0; i < ${#word}; i++)); do\n"
        "            c=${word:i:1}\n"
        "            if [[ $c == \\\\ && ${word:i+1:1} == [\\\"\\\\\\$\\`] ]]; then ((i++)); c=${word:i:1}; fi\n"
        "            out+=$c\n"
        "        done ;;\n"
        "    *)\n"
        "        for ((i = 0; i < ${#word}; i++)); do\n"
        "            c=${word:i:1}\n"
        "            if [[ $c == \\\\ ]]; then ((i++)); c=${word:i:1}; fi\n"
        "            out+=$c\n"
        "        done ;;\n"
        "    esac\n"
        "    printf '%s' \"$out\"\n"
        "}\n"
        "\n"
        "# korvel hands the names that start with the typed prefix already quoted\n"
        "# for the quote the user opened, so readline can insert them as they are\n"
        "# and the shell reads back each name whole, expanding nothing in it.\n"
        "_korvel_names() {\n"
        "    local what=$1 cur=$2 quote=\n"
        "    [[ $cur == [\\'\\\"]* ]] && quote=${cur:0:1}\n"
        "    mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(command korvel __complete \"$what\" bash \"$quote\" \\\n"
        "        \"$(_korvel_dequote \"$cur\")\" 2>/dev/null)\n"
        "}\n"
        "\n"
        "_korvel() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} cands= options= fetch= i\n"
        "    local -a args=()\n"
        "    # An option's value, from the words it may take.\n"
        "    case ${COMP_WORDS[COMP_CWORD-1]} in\n" +
        valueCases(model,
                   [](const ValueWords& value) {
                       // COMPREPLY is emptied first because _korvel_names appends at its current
                       // length. value.fetched is the kind handed to __complete.
                       if (!value.fetched.empty()) return "COMPREPLY=(); _korvel_names " + value.fetched + " \"$cur\"";
                       // Fixed values become one single-quoted word list, filtered by the typed
                       // prefix.
                       return "mapfile -t COMPREPLY < <(compgen -W '" + joined(value.words) + "' -- \"$cur\")";
                   }) +
        "    esac\n"
        "    # Global options may stand anywhere, so they never count as words.\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n" +
        globalValueSkip(model) +
        "        (" + globalOptionPattern(model) + ") ;;\n"
        "        (*) args+=(\"${COMP_WORDS[i]}\") ;;\n"
        "        esac\n"
        "    done\n";
    text += posixDispatch(model, sh);
    // After the dispatch, a word starting with a dash gets the options. Otherwise the fixed
    // candidates are offered, and when fetch is not empty, names of that kind are appended after
    // them.
    text +=
        "    COMPREPLY=()\n"
        "    if [[ $cur == -* ]]; then\n"
        "        mapfile -t COMPREPLY < <(compgen -W \"$options " + joined(model.globalOptions) + "\" -- \"$cur\")\n"
        "        return 0\n"
        "    fi\n"
        "    mapfile -t COMPREPLY < <(compgen -W \"$cands\" -- \"$cur\")\n"
        "    [[ -n $fetch ]] && _korvel_names \"$fetch\" \"$cur\"\n"
        "    return 0\n"
        "}\n"
        "\n"
        "complete -F _korvel korvel\n";
    return text;
}

}  // namespace korvel::cli::scripts

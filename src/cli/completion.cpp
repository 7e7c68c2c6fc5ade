// `korvel completion <shell>`: completion scripts written from the command
// table and the help pages, and the VPS names they ask korvel for.
#include "cli/completion.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "api/client.hpp"
#include "api/http_transport.hpp"
#include "api/records.hpp"
#include "cli/vps_lookup.hpp"
#include "common/text.hpp"
#include "config/config.hpp"

namespace korvel::cli {
namespace {

// ---- Reading the help pages ------------------------------------------------

std::vector<std::string_view> linesOf(std::string_view body) {
    // Splits at each newline and drops it. A final newline adds no empty line, but blank lines
    // inside still give empty entries: "a\n\nb\n" gives "a", "", "b". The views point into body's
    // characters, so they are valid only as long as those are.
    std::vector<std::string_view> lines;
    while (!body.empty()) {
        const auto end = body.find('\n');
        lines.push_back(body.substr(0, end));
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
    }
    return lines;
}

// The words of a usage or option line before its description, which
// stands two blanks away: "korvel service info <name>", "--cpu, -c <count>".
std::vector<std::string> synopsisWords(std::string_view line) {
    // Leading blanks are skipped, then the line is cut at its first double blank and split at
    // single blanks. "    --cpu, -c <count>   CPUs" gives "--cpu,", "-c", "<count>", and callers
    // strip the comma. A blank line gives no words.
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    line.remove_prefix(start);
    line = line.substr(0, line.find("  "));
    std::vector<std::string> words;
    while (!line.empty()) {
        const auto end = line.find(' ');
        if (end != 0) words.emplace_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    }
    return words;
}

// Only plain words and options go into a script, so nothing a help text
// holds can ever be read by a shell as quoting or expansion.
bool isPlainWord(std::string_view word) {
    // The first character must be a lowercase letter and the rest lowercase letters, digits or
    // hyphens: "info" and "vm-2" pass, while "<name>", "Info" and "" fail.
    if (word.empty() || !(word[0] >= 'a' && word[0] <= 'z')) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool isOption(std::string_view word) {
    // One or two dashes, then a plain word. "--cpu" and "-c" pass. "--" fails because nothing
    // follows, "-C" fails on the capital, and "---x" fails because the word after two dashes
    // starts with a dash.
    return word.size() >= 2 && word[0] == '-' && isPlainWord(word.substr(word[1] == '-' ? 2 : 1));
}

bool isVPSPlaceholder(std::string_view word) {
    // Only these four spellings mark an argument as a VPS name; any other placeholder completes
    // nothing.
    return word == "<name>" || word == "<vm-name>" || word == "<vps-name>" || word == "<vps>";
}

void addOnce(std::vector<std::string>& list, const std::string& word) {
    // Keeps the order of first appearance, so candidates come out in the order the help text lists
    // them.
    if (std::find(list.begin(), list.end(), word) == list.end()) list.push_back(word);
}

// Gathers option words from every section whose heading matches exactly, in order and without
// repeats. A trailing comma is stripped first, so "--cpu," counts as "--cpu". Placeholders such as
// "<count>" fail isOption and are dropped.
std::vector<std::string> optionsIn(const std::vector<HelpSection>& sections, std::string_view heading) {
    std::vector<std::string> options;
    for (const auto& section : sections) {
        if (section.heading != heading) continue;
        for (const auto line : linesOf(section.body)) {
            for (std::string word : synopsisWords(line)) {
                if (!word.empty() && word.back() == ',') word.pop_back();
                if (isOption(word)) addOnce(options, word);
            }
        }
    }
    return options;
}

// Matches only each node's first name, so an alias never finds a node, and every node must have at
// least one name. The pointer points into the vector and goes stale once the vector grows.
CompletionNode* findNode(std::vector<CompletionNode>& nodes, const std::string& name) {
    const auto found = std::find_if(nodes.begin(), nodes.end(),
                                    [&](const CompletionNode& n) { return n.names.front() == name; });
    return found == nodes.end() ? nullptr : &*found;
}

// Finds or creates the child called name. A new child's word is also added to the parent's fixed
// first-argument words, so it is offered right after the command. The returned reference points
// into subcommands and is invalidated by the next creation, so it must be used before calling
// again.
CompletionNode& subcommand(CompletionNode& node, const std::string& name) {
    if (CompletionNode* found = findNode(node.subcommands, name)) return *found;
    node.arguments.push_back(name);
    node.subcommands.push_back(CompletionNode{{name}});
    return node.subcommands.back();
}

// "korvel <word> <sub> <vps-name>" lines of USAGE give the subcommands and
// which of them take a VPS; OPTIONS gives the options.
CompletionNode nodeFor(const Command& command) {
    CompletionNode node;
    node.names.emplace_back(command.word);
    for (const auto alias : command.aliases) node.names.emplace_back(alias);
    const auto sections = command.help();
    for (const auto& section : sections) {
        if (section.heading != "USAGE") continue;
        for (const auto line : linesOf(section.body)) {
            const auto words = synopsisWords(line);
            // "korvel ssh <name>" sets vpsArgument on the command itself, "korvel service info
            // <name>" adds subcommand info taking a VPS, and "korvel service list" adds list
            // alone. Lines shorter than three words, or naming the command by an alias, are passed
            // over.
            if (words.size() < 3 || words[0] != "korvel" || words[1] != command.word) continue;
            if (isVPSPlaceholder(words[2])) {
                node.vpsArgument = true;
            } else if (isPlainWord(words[2])) {
                CompletionNode& sub = subcommand(node, words[2]);
                if (words.size() > 3 && isVPSPlaceholder(words[3])) sub.vpsArgument = true;
            }
        }
    }
    node.options = optionsIn(sections, "OPTIONS");
    // Each subcommand page adds options: the last word of its title names the child, e.g. "korvel
    // service info" gives info. Its OPTIONS replace any set before. A child that the USAGE lines
    // never named is created here, so it is also offered as an argument.
    if (command.subcommandPages != nullptr) {
        for (const HelpPage& page : command.subcommandPages()) {
            const auto titleWords = synopsisWords(page.title);
            if (titleWords.empty()) continue;
            subcommand(node, titleWords.back()).options = optionsIn(page.sections, "OPTIONS");
        }
    }
    return node;
}

// ---- Writing the scripts ---------------------------------------------------

std::string joined(const std::vector<std::string>& words) {
    // Words are separated by one blank. An empty list gives an empty string, leaving nothing at
    // that spot in the spliced script text.
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

std::string joinedWith(const std::vector<std::string>& words, std::string_view separator) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += separator;
        text += word;
    }
    return text;
}

// Primary names only, so aliases are not offered as the first word, though the case patterns in
// the scripts still match them.
std::vector<std::string> commandWords(const CompletionModel& model) {
    std::vector<std::string> words;
    words.reserve(model.commands.size());
    for (const auto& node : model.commands) words.push_back(node.names.front());
    return words;
}

// bash and zsh share one case statement; they differ in where arrays start
// and in how a list of words is spelled. `arg(i)` is the i-th typed word
// after "korvel" (from 0), `count` their number.
struct ShellDialect {
    std::function<std::string(int)> arg;
    std::string count;
    std::function<std::string(std::string_view, const std::vector<std::string>&)> set;  // "name=..." line
};

// Emits the shared branch logic. With no typed word, cands holds every command. Otherwise the
// first word picks the command's branch, which sets its options and, only when exactly one word is
// typed, its fixed arguments and vps. A nested case on the second word adds a subcommand's
// options, and vps when exactly two words are typed. Example: "korvel service info <Tab>" has two
// words, so info's options are set and vps=1.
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
        if (node.vpsArgument) text += body + "((" + sh.count + " == 1)) && vps=1\n";
        std::string subs;
        for (const auto& sub : node.subcommands) {
            // A subcommand with neither options nor a VPS argument needs no branch, because its
            // word is already among the parent's arguments.
            if (sub.options.empty() && !sub.vpsArgument) continue;
            subs += body + "(" + sub.names.front() + ")\n";
            if (!sub.options.empty()) subs += body + ind + sh.set("options", sub.options) + "\n";
            if (sub.vpsArgument) subs += body + ind + "((" + sh.count + " == 2)) && vps=1\n";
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

// arg(i) reads the 0-based bash array with an empty default, so an absent word compares as empty.
// set makes one blank-separated string, which compgen -W splits again.
std::string bashScript(const CompletionModel& model) {
    const ShellDialect sh{
        [](int i) { return "\"${args[" + std::to_string(i) + "]-}\""; },
        "${#args[@]}",
        [](std::string_view name, const std::vector<std::string>& words) {
            return std::string(name) + "='" + joined(words) + "'";
        },
    };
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
        "_korvel_vps_names() {\n"
        "    local cur=$1 quote=\n"
        "    [[ $cur == [\\'\\\"]* ]] && quote=${cur:0:1}\n"
        "    mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(command korvel __complete vps-names bash \"$quote\" \\\n"
        "        \"$(_korvel_dequote \"$cur\")\" 2>/dev/null)\n"
        "}\n"
        "\n"
        "_korvel() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} cands= options= vps=0 i\n"
        "    local -a args=()\n"
        "    # Global options may stand anywhere, so they never count as words.\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "        (" + globalOptionPattern(model) + ") ;;\n"
        "        (*) args+=(\"${COMP_WORDS[i]}\") ;;\n"
        "        esac\n"
        "    done\n";
    // The dispatch runs after args is filled. The tail then offers options when the typed word
    // starts with a dash; otherwise it offers cands and, if vps was set, names from korvel.
    text += posixDispatch(model, sh);
    text +=
        "    COMPREPLY=()\n"
        "    if [[ $cur == -* ]]; then\n"
        "        mapfile -t COMPREPLY < <(compgen -W \"$options " + joined(model.globalOptions) + "\" -- \"$cur\")\n"
        "        return 0\n"
        "    fi\n"
        "    mapfile -t COMPREPLY < <(compgen -W \"$cands\" -- \"$cur\")\n"
        "    ((vps)) && _korvel_vps_names \"$cur\"\n"
        "    return 0\n"
        "}\n"
        "\n"
        "complete -F _korvel korvel\n";
    return text;
}

std::string zshScript(const CompletionModel& model) {
    // zsh arrays start at 1, so arg(i) reads args[i+1], and words[1] is korvel itself, so
    // collection starts at 2. set builds a real array, which is expanded with "${cands[@]}" so
    // each word stays whole.
    const ShellDialect sh{
        [](int i) { return "\"${args[" + std::to_string(i + 1) + "]-}\""; },
        "${#args}",
        [](std::string_view name, const std::vector<std::string>& words) {
            return std::string(name) + "=(" + joined(words) + ")";
        },
    };
    // The zsh name fetch asks bare, with no quote or prefix, since compadd quotes and filters on
    // its own. compinit is loaded only when compdef is not yet defined, so the script can be
    // sourced before compinit has run.
    std::string text =
        "#compdef korvel\n"
        "# korvel completion for zsh. Load it with: source <(korvel completion zsh)\n"
        "\n"
        "# compadd quotes what it inserts, so a name with blanks stays one word.\n"
        "_korvel_vps_names() {\n"
        "    local -a names\n"
        "    names=(${(f)\"$(command korvel __complete vps-names 2>/dev/null)\"})\n"
        "    (( ${#names} )) && compadd -- \"${names[@]}\"\n"
        "}\n"
        "\n"
        "_korvel() {\n"
        "    local -a args cands options\n"
        "    local vps=0 i cur=${words[CURRENT]}\n"
        "    # Global options may stand anywhere, so they never count as words.\n"
        "    for ((i = 2; i < CURRENT; i++)); do\n"
        "        case ${words[i]} in\n"
        "        (" + globalOptionPattern(model) + ") ;;\n"
        "        (*) args+=(\"${words[i]}\") ;;\n"
        "        esac\n"
        "    done\n";
    text += posixDispatch(model, sh);
    text +=
        "    if [[ $cur == -* ]]; then\n"
        "        compadd -- \"${options[@]}\" " + joined(model.globalOptions) + "\n"
        "        return 0\n"
        "    fi\n"
        "    (( ${#cands} )) && compadd -- \"${cands[@]}\"\n"
        "    ((vps)) && _korvel_vps_names\n"
        "    return 0\n"
        "}\n"
        "\n"
        "(( $+functions[compdef] )) || { autoload -Uz compinit && compinit; }\n"
        "compdef _korvel korvel\n";
    return text;
}

// fish does not use posixDispatch; it writes the same branches as switch blocks, with 1-based
// lists and counts from (count $args). commandline -opc gives the tokens before the cursor, and
// [2..-1] drops korvel. Global options go into a case with no body, so they are skipped.
std::string fishScript(const CompletionModel& model) {
    const std::string ind = "    ";
    std::string text =
        "# korvel completion for fish. Install it with:\n"
        "#   korvel completion fish > ~/.config/fish/completions/korvel.fish\n"
        "\n"
        "function __korvel_candidates\n"
        "    # The words typed before the cursor; global options may stand\n"
        "    # anywhere, so they never count as words.\n"
        "    set -l args\n"
        "    for word in (commandline -opc)[2..-1]\n"
        "        switch $word\n"
        "            case " + joined(model.globalOptions) + "\n"
        "            case '*'\n"
        "                set -a args $word\n"
        "        end\n"
        "    end\n"
        "    set -l n (count $args)\n"
        "    set -l cands\n"
        "    set -l options\n"
        "    set -l vps 0\n"
        "    if test $n -eq 0\n"
        "        set cands " + joined(commandWords(model)) + "\n"
        "    else\n"
        "        switch \"$args[1]\"\n";
    for (const auto& node : model.commands) {
        const std::string body = ind + ind + ind + ind;
        // A fish case takes every name of the command as a separate pattern, so aliases match here
        // too.
        text += ind + ind + ind + "case " + joined(node.names) + "\n";
        if (!node.options.empty()) text += body + "set options " + joined(node.options) + "\n";
        if (!node.arguments.empty()) text += body + "test $n -eq 1; and set cands " + joined(node.arguments) + "\n";
        if (node.vpsArgument) text += body + "test $n -eq 1; and set vps 1\n";
        std::string subs;
        for (const auto& sub : node.subcommands) {
            if (sub.options.empty() && !sub.vpsArgument) continue;
            subs += body + ind + "case " + sub.names.front() + "\n";
            if (!sub.options.empty()) subs += body + ind + ind + "set options " + joined(sub.options) + "\n";
            if (sub.vpsArgument) subs += body + ind + ind + "test $n -eq 2; and set vps 1\n";
        }
        if (!subs.empty()) text += body + "switch \"$args[2]\"\n" + subs + body + "end\n";
    }
    text +=
        "        end\n"
        "    end\n"
        "    if string match -q -- '-*' (commandline -ct)\n"
        "        printf '%s\\n' $options " + joined(model.globalOptions) + "\n"
        "        return\n"
        "    end\n"
        "    printf '%s\\n' $cands\n"
        "    # fish escapes what it inserts, so a name with blanks stays one word.\n"
        "    test $vps -eq 1; and command korvel __complete vps-names 2>/dev/null\n"
        "end\n"
        "\n"
        "complete -c korvel -f -a '(__korvel_candidates)'\n";
    return text;
}

// ---- VPS names -------------------------------------------------------------

constexpr const char* kNameCacheFile = "completion-cache.json";
// Cached names are reused for under 60 seconds; the completion help text states the same figure by
// hand.
constexpr std::int64_t kNameCacheSeconds = 60;
// A shell waits on every Tab; a slow service must not hold it for the
// client's usual half minute.
constexpr std::chrono::seconds kNameFetchTimeout{5};

// The cache belongs to one login at one address: names of another account
// are never offered. Only a digest of the token is kept on disk.
std::string cacheKey(const std::string& baseURL, const std::string& token) {
    // SHA-256 over the address, a newline and the token, written as hex. The same login at the
    // same address gives the same key, and any other gives a miss. If the digest call fails, the
    // key is empty.
    const std::string material = baseURL + "\n" + token;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return hexText(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<std::vector<std::string>> cachedNames(const std::string& key, std::int64_t now) {
    // Any failure gives nullopt and so a fresh fetch: no file, bad JSON, a missing field or wrong
    // type (all nlohmann exceptions), another key, or a stale stamp. With fetched_at 1000, now
    // 1059 is age 59 and used, now 1060 is age 60 and stale, and now 999 is negative and stale.
    auto text = config::readPrivateFile(kNameCacheFile);
    if (!text) return std::nullopt;
    try {
        const auto cache = nlohmann::json::parse(*text);
        const auto age = now - cache.at("fetched_at").get<std::int64_t>();
        if (cache.at("key").get<std::string>() != key || age < 0 || age >= kNameCacheSeconds) return std::nullopt;
        return cache.at("names").get<std::vector<std::string>>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Both the name and the display name find a VPS, so both complete.
std::optional<std::vector<std::string>> fetchNames(api::Client& client) {
    // A failed request or decode gives nullopt, so nothing is cached and no names are shown. Each
    // VPS gives its display name, then its name. Each is kept only if completable and not already
    // listed, so a display name equal to the name appears once.
    auto body = client.get("/vps/list");
    if (!body) return std::nullopt;
    auto list = api::decode<api::VPSListResponse>(*body);
    if (!list) return std::nullopt;
    std::vector<std::string> names;
    for (const api::VPS& vps : list->data) {
        for (const std::string& name : {displayNameOf(vps), vps.name}) {
            if (completable(name)) addOnce(names, name);
        }
    }
    return names;
}

std::optional<std::vector<std::string>> vpsNames() {
    // The order matters. The client supplies the address and token for the cache key, the cache is
    // read before any request, and only on a miss is the transport swapped for one with the short
    // timeout. now is taken before the fetch, so the stamp is the request's start. A failed cache
    // write is ignored, and the names are still returned.
    auto client = api::newAuthenticatedClient();
    if (!client) return std::nullopt;  // not logged in: nothing is fetched
    const std::string key = cacheKey(client->baseURL, client->token);
    const std::int64_t now = std::time(nullptr);
    auto names = cachedNames(key, now);
    if (!names) {
        api::TransportSettings settings;
        settings.timeout = kNameFetchTimeout;
        client->transport = std::make_shared<api::HTTPTransport>(settings);
        names = fetchNames(*client);
        if (!names) return std::nullopt;
        const nlohmann::json cache = {{"key", key}, {"fetched_at", now}, {"names", *names}};
        (void)config::writePrivateFile(kNameCacheFile, cache.dump());
    }
    return names;
}

// The empty string means no quote was opened. Any other text gives nullopt, which makes a bash
// request print nothing.
std::optional<OpenQuote> openQuoteNamed(std::string_view quote) {
    if (quote.empty()) return OpenQuote::None;
    if (quote == "\"") return OpenQuote::Double;
    if (quote == "'") return OpenQuote::Single;
    return std::nullopt;
}

}  // namespace

bool completable(std::string_view name) {
    // A name passes only when terminalSafe leaves it equal to itself.
    return !name.empty() && terminalSafe(name) == name;
}

CompletionModel completionModel() {
    CompletionModel model;
    // Global options come from the GLOBAL OPTIONS section of the main help page, read like a
    // command's OPTIONS: comma stripped, option words only, first appearance kept.
    for (const auto& section : mainHelpPage(false).sections) {
        if (section.heading != "GLOBAL OPTIONS") continue;
        for (const auto line : linesOf(section.body)) {
            for (std::string word : synopsisWords(line)) {
                if (!word.empty() && word.back() == ',') word.pop_back();
                if (isOption(word)) addOnce(model.globalOptions, word);
            }
        }
    }
    std::vector<std::string> topics;
    for (const Command& command : commandTable()) {
        // Rows without a run function get no node and are not help topics. The others become nodes
        // in table order, and their words are collected as help's topics.
        if (command.run == nullptr) continue;
        model.commands.push_back(nodeFor(command));
        topics.emplace_back(command.word);
    }
    for (const auto word : kRouterWords) model.commands.push_back(CompletionNode{{std::string(word)}});
    // The result is dereferenced unchecked, so a node named help must exist among the router words
    // or the table. Its first argument then completes to the runnable commands' words.
    findNode(model.commands, "help")->arguments = topics;
    return model;
}

std::string completionScript(CompletionShell shell) {
    const CompletionModel model = completionModel();
    // Bash and any value outside the enum fall through to the bash script.
    switch (shell) {
        case CompletionShell::Zsh: return zshScript(model);
        case CompletionShell::Fish: return fishScript(model);
        case CompletionShell::Bash: break;
    }
    return bashScript(model);
}

Parsed<CompletionOptions> parseCompletion(const Args& args) {
    // Only the first argument is read. With none, the usage error carries the full usage line; an
    // unknown shell is named in both texts.
    if (args.empty()) {
        return std::unexpected(UsageError{"Usage: korvel completion bash|zsh|fish", Error("missing shell"), true});
    }
    const std::string& shell = args.front();
    if (shell == "bash") return CompletionOptions{CompletionShell::Bash};
    if (shell == "zsh") return CompletionOptions{CompletionShell::Zsh};
    if (shell == "fish") return CompletionOptions{CompletionShell::Fish};
    return std::unexpected(UsageError{"Unsupported shell: " + shell, Error("unsupported shell: " + shell)});
}

Status runCompletion(const CompletionOptions& options, Console& console) {
    console.writeOut(completionScript(options.shell));
    return {};
}

Status runCompleteRequest(const Args& args, Console& console) {
    // Any request other than vps-names, or any failure below, prints nothing and still succeeds.
    // The arguments are what to complete, then, for bash, the word bash, the opened quote and the
    // typed prefix.
    if (args.empty() || args.front() != "vps-names") return {};
    const bool forBash = args.size() > 1 && args[1] == "bash";
    const auto open = openQuoteNamed(args.size() > 2 ? args[2] : std::string());
    // For bash, an empty or absent quote means OpenQuote::None, and an unrecognised quote stops
    // here before any fetch.
    if (forBash && !open) return {};
    const auto names = vpsNames();
    if (!names) return {};
    const std::string prefix = args.size() > 3 ? args[3] : std::string();
    std::string text;
    for (const auto& name : *names) {
        // Bare requests print every name unquoted and leave filtering to the shell. Bash requests
        // compare the unquoted name with the dequoted prefix, then quote only the matches.
        // Example: with quote " and prefix my, the name "my box" matches and prints as my box,
        // since nothing in it needs a backslash inside double quotes.
        if (!forBash) {
            text += name + "\n";
        } else if (name.starts_with(prefix)) {
            text += bashQuoted(name, *open) + "\n";
        }
    }
    console.writeOut(text);
    return {};
}

// The 60 seconds stated here matches kNameCacheSeconds only by hand, so the two must change
// together.
std::vector<HelpSection> completionHelp() {
    return {
        {"USAGE",
         "    korvel completion bash      Print the bash completion script\n"
         "    korvel completion zsh       Print the zsh completion script\n"
         "    korvel completion fish      Print the fish completion script\n"},
        {"DESCRIPTION",
         "    Completes command words, subcommands, options and, for the commands\n"
         "    that take one, the names of your VPS. The names come from your login\n"
         "    and are kept for 60 seconds in ~/.korvel; nothing is fetched when\n"
         "    you are not logged in.\n"},
        {"INSTALL",
         "    bash:  add `source <(korvel completion bash)` to ~/.bashrc\n"
         "    zsh:   add `source <(korvel completion zsh)` to ~/.zshrc\n"
         "    fish:  `korvel completion fish > ~/.config/fish/completions/korvel.fish`\n"},
    };
}

}  // namespace korvel::cli

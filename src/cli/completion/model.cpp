// The completion model, read from the command table: its words, aliases,
// subcommands, the names their arguments complete from, and option lists; the global options come
// from the router's own list.
#include "cli/completion/model.hpp"

#include <algorithm>
#include <string_view>

#include "cli/command_table.hpp"
#include "cli/completion/fetched_names.hpp"
#include "cli/global_options.hpp"
#include "cli/options.hpp"

namespace korvel::cli {
namespace {

// Only plain words and options go into a script, so nothing a help text
// holds can ever be read by a shell as quoting or expansion.
bool isPlainWord(std::string_view word) {
    if (word.empty() || !(word[0] >= 'a' && word[0] <= 'z')) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool isOption(std::string_view word) {
    return word.size() >= 2 && word[0] == '-' && isPlainWord(word.substr(word[1] == '-' ? 2 : 1));
}

void addOnce(std::vector<std::string>& list, std::string_view word) {
    if (std::find(list.begin(), list.end(), word) == list.end()) list.emplace_back(word);
}

// Each option's long name, then its short one; a mark such as exec's "--"
// is no option to offer.
std::vector<std::string> optionWords(std::vector<OptionInfo> (*options)()) {
    std::vector<std::string> words;
    if (options == nullptr) return words;
    for (const OptionInfo& option : options()) {
        if (isOption(option.longName)) addOnce(words, option.longName);
        if (isOption(option.shortName)) addOnce(words, option.shortName);
    }
    return words;
}

// Values go into the scripts unquoted too: image names have ":" and ".",
// regions capitals, but never a blank, a quote or anything a shell expands.
bool isValueWord(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':' || c == '_';
    });
}

// The request the scripts make for an argument of this kind.
std::string fetchedFor(ValueCompletion argument) {
    switch (argument) {
        case ValueCompletion::VPSName: return std::string(kVPSNamesRequest);
        case ValueCompletion::Domain: return std::string(kDomainNamesRequest);
        case ValueCompletion::Profile: return std::string(kProfileNamesRequest);
        case ValueCompletion::None:
        case ValueCompletion::Words: break;
    }
    return {};
}

void addValues(std::vector<ValueWords>& values, const OptionInfo& option) {
    if (option.completes == ValueCompletion::None || !isOption(option.longName)) return;
    const bool known = std::any_of(values.begin(), values.end(), [&](const ValueWords& v) {
        return v.options.front() == option.longName;
    });
    if (known) return;
    ValueWords entry;
    entry.options.emplace_back(option.longName);
    if (isOption(option.shortName)) entry.options.emplace_back(option.shortName);
    for (const std::string_view word : option.words) {
        if (isValueWord(word)) entry.words.emplace_back(word);
    }
    entry.fetched = fetchedFor(option.completes);
    if (!entry.words.empty() || !entry.fetched.empty()) values.push_back(std::move(entry));
}

void addValues(std::vector<ValueWords>& values, std::vector<OptionInfo> (*options)()) {
    if (options == nullptr) return;
    for (const OptionInfo& option : options()) addValues(values, option);
}

CompletionNode* findNode(std::vector<CompletionNode>& nodes, const std::string& name) {
    const auto found = std::find_if(nodes.begin(), nodes.end(),
                                    [&](const CompletionNode& n) { return n.names.front() == name; });
    return found == nodes.end() ? nullptr : &*found;
}

CompletionNode nodeFor(const Command& command) {
    CompletionNode node;
    node.names.emplace_back(command.word);
    for (const auto alias : command.aliases) node.names.emplace_back(alias);
    node.fetched = fetchedFor(command.argument);
    node.options = optionWords(command.options);
    for (const SubcommandInfo& sub : command.subcommands) {
        if (!isPlainWord(sub.word)) continue;
        node.arguments.emplace_back(sub.word);
        CompletionNode subNode{{std::string(sub.word)}};
        subNode.fetched = fetchedFor(sub.argument);
        subNode.options = optionWords(sub.options);
        node.subcommands.push_back(std::move(subNode));
    }
    return node;
}

}  // namespace

CompletionModel completionModel() {
    CompletionModel model;
    for (const OptionInfo& option : globalOptionInfo()) {
        addValues(model.values, option);
        addOnce(model.globalOptions, option.longName);
        if (!option.shortName.empty()) addOnce(model.globalOptions, option.shortName);
        if (!option.takesValue()) continue;
        addOnce(model.globalValueOptions, option.longName);
        if (!option.shortName.empty()) addOnce(model.globalValueOptions, option.shortName);
    }
    std::vector<std::string> topics;
    for (const Command& command : commandTable()) {
        if (command.run == nullptr) continue;
        model.commands.push_back(nodeFor(command));
        topics.emplace_back(command.word);
        addValues(model.values, command.options);
        for (const SubcommandInfo& sub : command.subcommands) addValues(model.values, sub.options);
    }
    for (const auto word : kRouterWords) model.commands.push_back(CompletionNode{{std::string(word)}});
    findNode(model.commands, "help")->arguments = topics;
    return model;
}

}  // namespace korvel::cli

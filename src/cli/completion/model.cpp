// The completion model, read from the command table and the help pages;
// the global options come from the router's own list.
#include "cli/completion/model.hpp"

#include <algorithm>
#include <string_view>

#include "cli/command_table.hpp"
#include "cli/options.hpp"
#include "cli/router.hpp"

namespace korvel::cli {
namespace {

std::vector<std::string_view> linesOf(std::string_view body) {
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
    if (word.empty() || !(word[0] >= 'a' && word[0] <= 'z')) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool isOption(std::string_view word) {
    return word.size() >= 2 && word[0] == '-' && isPlainWord(word.substr(word[1] == '-' ? 2 : 1));
}

bool isVPSPlaceholder(std::string_view word) {
    return word == "<name>" || word == "<vm-name>" || word == "<vps-name>" || word == "<vps>";
}

void addOnce(std::vector<std::string>& list, const std::string& word) {
    if (std::find(list.begin(), list.end(), word) == list.end()) list.push_back(word);
}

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

CompletionNode* findNode(std::vector<CompletionNode>& nodes, const std::string& name) {
    const auto found = std::find_if(nodes.begin(), nodes.end(),
                                    [&](const CompletionNode& n) { return n.names.front() == name; });
    return found == nodes.end() ? nullptr : &*found;
}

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
    if (command.subcommandPages != nullptr) {
        for (const HelpPage& page : command.subcommandPages()) {
            const auto titleWords = synopsisWords(page.title);
            if (titleWords.empty()) continue;
            subcommand(node, titleWords.back()).options = optionsIn(page.sections, "OPTIONS");
        }
    }
    return node;
}

}  // namespace

CompletionModel completionModel() {
    CompletionModel model;
    for (const OptionInfo& option : globalOptionInfo()) {
        addOnce(model.globalOptions, std::string(option.longName));
        if (!option.shortName.empty()) addOnce(model.globalOptions, std::string(option.shortName));
    }
    std::vector<std::string> topics;
    for (const Command& command : commandTable()) {
        if (command.run == nullptr) continue;
        model.commands.push_back(nodeFor(command));
        topics.emplace_back(command.word);
    }
    for (const auto word : kRouterWords) model.commands.push_back(CompletionNode{{std::string(word)}});
    findNode(model.commands, "help")->arguments = topics;
    return model;
}


}  // namespace korvel::cli

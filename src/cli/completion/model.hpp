// Completion: what completes after each word, the model every shell's
// script is written from. This folder holds the model, one file per shell
// script, the VPS names the scripts ask for, and their quoting for bash.
#pragma once

#include <string>
#include <vector>

namespace korvel::cli {

// What completes after one word, as its row of the command table declares
// it: a subcommand or an option is completed as soon as the table has it.
struct CompletionNode {
    std::vector<std::string> names;      // the word, then its aliases
    std::vector<std::string> arguments;  // fixed words for its first argument
    std::vector<std::string> options;    // from its option list
    // What `korvel __complete` lists for its first argument ("vps-names",
    // "domain-names"); empty when nothing is fetched for it.
    std::string fetched;
    std::vector<CompletionNode> subcommands;
};

// Options whose value is one of fixed words, and those words, or one of
// the names korvel lists when asked.
struct ValueWords {
    std::vector<std::string> options;  // the long name, then the short one
    std::vector<std::string> words;
    std::string fetched;  // what `korvel __complete` lists; empty for words
};

struct CompletionModel {
    std::vector<std::string> globalOptions;
    // Those of them that take the next word as their value (--color), so
    // that word is no command word either.
    std::vector<std::string> globalValueOptions;
    std::vector<CompletionNode> commands;  // the table's rows, then the router's words
    // What completes right after such an option, wherever it stands; each
    // option once.
    std::vector<ValueWords> values;
};

CompletionModel completionModel();

}  // namespace korvel::cli

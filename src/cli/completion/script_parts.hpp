// The parts the three completion scripts share, and each shell's script.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/completion/model.hpp"

// Only the script files see these.
namespace korvel::cli::scripts {

// The words with one blank between them, or with `separator`.
std::string joined(const std::vector<std::string>& words);
std::string joinedWith(const std::vector<std::string>& words, std::string_view separator);

// The first word of every command, as offered before any word is typed.
std::vector<std::string> commandWords(const CompletionModel& model);

// bash and zsh share one case statement; they differ in where arrays start
// and in how a list of words is spelled. `arg(i)` is the i-th typed word
// after "korvel" (from 0), `count` their number.
struct ShellDialect {
    std::function<std::string(int)> arg;
    std::string count;
    std::function<std::string(std::string_view, const std::vector<std::string>&)> set;  // "name=..." line
};

// The case statement bash and zsh share: candidates, options and whether
// a VPS name completes, after the words typed so far.
std::string posixDispatch(const CompletionModel& model, const ShellDialect& sh);

// The global options as one case pattern: "--json|--quiet|-q|...".
std::string globalOptionPattern(const CompletionModel& model);

// The case line of bash and zsh that skips a global option's value as well
// ("(--color) ((i++)) ;;" and its indent); empty when none takes a value.
std::string globalValueSkip(const CompletionModel& model);

// The case lines of bash and zsh that complete an option's value from the
// word before the cursor: "(--color) <offer> ;;" for each, where offer is
// the shell's command for the value's words or for the names it fetches.
std::string valueCases(const CompletionModel& model, const std::function<std::string(const ValueWords&)>& offer);

std::string bashScript(const CompletionModel& model);
std::string zshScript(const CompletionModel& model);
std::string fishScript(const CompletionModel& model);

}  // namespace korvel::cli::scripts

// Routing of the command word, the help topics and the main help page.
#include "cli/router.hpp"

#include <algorithm>
#include <cstddef>

#include "cli/command_table.hpp"
#include "cli/commands/exec/exec.hpp"
#include "cli/commands/version/version.hpp"
#include "cli/completion/fetched_names.hpp"
#include "cli/global_options.hpp"

namespace korvel::cli {
namespace {

// Shown in the main help's domain examples.
constexpr std::string_view kExampleDomain = "app.example.com";

const Command* findCommand(std::string_view word) {
    const auto table = commandTable();
    const auto found = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.answersTo(word); });
    return found == table.end() ? nullptr : &*found;
}

// Words that stand for a command line of their own: the shorthands people
// type from habit. They are no help topics and completion does not offer
// them.
struct Shorthand {
    std::string_view word;
    std::vector<std::string_view> meaning;
};

const std::vector<Shorthand>& shorthands() {
    static const std::vector<Shorthand> table{
        {"login", {"auth"}},
        {"logout", {"auth", "logout"}},
        {"whoami", {"auth", "status"}},
        {"ls", {"service", "list"}},
    };
    return table;
}

// The words with a shorthand at their head spelled out; the rest as typed.
Args expandShorthand(Args words) {
    if (words.empty()) return words;
    const auto& table = shorthands();
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const Shorthand& s) { return s.word == words.front(); });
    if (found == table.end()) return words;
    Args expanded(found->meaning.begin(), found->meaning.end());
    expanded.insert(expanded.end(), words.begin() + 1, words.end());
    return expanded;
}

// Every word the router runs: the table's, the router's own, the shorthands.
std::vector<std::string_view> commandWords() {
    std::vector<std::string_view> words;
    for (const Command& command : commandTable()) {
        if (command.run == nullptr) continue;
        words.push_back(command.word);
        words.insert(words.end(), command.aliases.begin(), command.aliases.end());
    }
    words.insert(words.end(), kRouterWords.begin(), kRouterWords.end());
    for (const Shorthand& shorthand : shorthands()) words.push_back(shorthand.word);
    return words;
}

Status unknownCommand(Console& console, const std::string& word) {
    console.printError("Unknown command: {}", word);
    console.writeOut("\nRun 'korvel help' for usage.\n");
    return failSuggesting(Error("unknown command: " + word).withKind(ErrorKind::Usage),
                          std::string(closestWord(word, commandWords())));
}

Status helpFor(Console& console, const std::string& topic) {
    const Command* command = findCommand(topic);
    if (command == nullptr) {
        console.printError("Unknown command: {}", topic);
        return failOfKind(ErrorKind::Usage, "unknown command: " + topic);
    }
    printHelpPage(console, command->helpPage());
    return {};
}

// The main help keeps a grouping of its own, apart from the table's order.
std::string commandsBody(bool colour) {
    std::string text = "\n";
    const auto group = [&](std::string_view title, std::string_view lines) {
        text += "  " + paint(colour, color::bold, title) + "\n";
        text.append(lines).push_back('\n');
    };
    group("Authentication",
          "    `auth`                       Login to your Korvel account\n"
          "    `auth status`                Check authentication status\n"
          "    `auth logout`                Logout and clear credentials\n");
    group("Credits & Wallet",
          "    `credit`                     Show current balance\n"
          "    `credit history`             Show transaction history\n"
          "    `credit add <amount>`        Top up credits (in thousands IDR)\n");
    group("Service Management",
          "    `service list`               List all services (VPS, containers, apps)\n"
          "    `service info <name>`        Show detailed info about a service\n"
          "    `service create`             Create a new VPS\n"
          "    `service upgrade <name>`     Upgrade a VPS's CPU, RAM, storage or bandwidth\n"
          "    `service extend <name>`      Extend a VPS's subscription\n");
    group("VM Operations",
          "    `shell <name>`               Open persistent shell to VM (reconnects to session)\n"
          "    `exec <name> \"cmd\"`          Execute command in VM session, return output\n"
          "    `console <name>`             Open console connection to VM\n"
          "    `start <name>`               Start a stopped VM\n"
          "    `stop <name>`                Stop a running VM\n"
          "    `delete <name>`              Delete a VM (with confirmation)\n");
    group("Custom Domains",
          "    `domain enable <vps>`        Enable custom domain addon\n"
          "    `domain list <vps>`          List custom domains on a VPS\n"
          "    `domain add <vps> <domain>`  Add a custom domain to VPS\n"
          "    `domain verify <domain>`     Verify domain DNS configuration\n"
          "    `domain remove <domain>`     Remove a custom domain\n");
    group("Pricing",
          "    `price`                      Show VPS pricing table\n"
          "    `price --cpu N --ram NG`    Calculate price for specific config\n");
    group("Other",
          "    `update`                     Update CLI to latest version\n"
          "    `version`                    Show CLI version\n"
          "    `help <command>`             Show help for a specific command\n"
          "    `completion <shell>`         Print a completion script (bash, zsh, fish); install it:\n"
          "        bash: add `source <(korvel completion bash)` to ~/.bashrc\n"
          "        zsh:  add `source <(korvel completion zsh)` to ~/.zshrc\n"
          "        fish: run `korvel completion fish > ~/.config/fish/completions/korvel.fish`\n");
    return text;
}

void printMainHelp(Console& console) {
    printHelpPage(console, mainHelpPage(console.colour));
}

// Judged once the options are read and before anything is written. A word
// naming no mode ends the run; its error line is coloured as by default.
Status decideColour(Console& console) {
    const auto mode = colourMode(console.options.colorWord, console.environment);
    console.useColour(mode.value_or(ColourMode::Always));
    if (mode) return {};
    console.printError("{}", mode.error().message);
    return std::unexpected(mode.error().error.withKind(ErrorKind::Usage));
}

// Judged before colour, which follows the stream human lines go to. Until
// it is judged the output is a table, so its own errors are plain lines.
Status decideOutput(Console& console) {
    const std::optional<std::string>& word = console.options.outputWord;
    if (!word) return {};
    const auto format = outputFormatNamed(*word);
    if (!format) {
        console.printError("Invalid -o value '{}': use table, wide, json, yaml, tsv or name", *word);
        return failOfKind(ErrorKind::Usage, "invalid output format: " + *word);
    }
    if (console.options.jsonOutput) {
        console.printError("-o/--output and --json cannot be used together: --json prints the service's answer");
        return failOfKind(ErrorKind::Usage, "conflicting options: -o " + *word + " and --json");
    }
    console.output = *format;
    return {};
}

Status refuseFormat(Console& console, std::string_view words) {
    const std::string message =
        fmt::format("-o {} is not available for 'korvel {}'", outputFormatName(console.output), words);
    console.printError("{}", message);
    return std::unexpected(failShown(message).error().withKind(ErrorKind::Usage));
}

// Under a document format, a command with nothing to give as a document is
// refused before it runs: standard output would otherwise be empty, or
// carry text a script would take for the document.
Status checkDocuments(Console& console, const Command& command, const Args& args) {
    if (!console.writesDocument()) return {};
    Documents documents = command.documents;
    std::string words(command.word);
    if (!args.empty()) {
        // "ls" is what every family with a list takes for "list".
        const std::string_view typed = args.front() == "ls" ? "list" : std::string_view(args.front());
        for (const SubcommandInfo& subcommand : command.subcommands) {
            if (subcommand.word != typed) continue;
            documents = subcommand.documents;
            words += " " + args.front();
        }
    }
    if (documents == Documents::List || (documents == Documents::Record && console.output != OutputFormat::Name)) {
        return {};
    }
    return refuseFormat(console, words);
}

// After exec's VPS name the words are the remote command's: of the global
// options only the four flags always read there still are.
bool amongRemoteWords(const Args& rest) {
    return rest.size() >= 2 && rest.front() == "exec";
}

}  // namespace

HelpPage mainHelpPage(bool colour) {
    return {"Korvel CLI",
            "Command-line interface for Korvel cloud services",
            {
                {"USAGE", "    korvel <command> [subcommand] [options]\n"},
                {"COMMANDS", commandsBody(colour)},
                {"GLOBAL OPTIONS", optionLines(globalOptionInfo(), 16)},
                {"EXAMPLES",
                 fmt::format("\n"
                             "  # Login to Korvel\n"
                             "  `korvel auth`\n"
                             "\n"
                             "  # Check balance and top up 100K IDR\n"
                             "  `korvel credit`\n"
                             "  `korvel credit add 100`\n"
                             "\n"
                             "  # Create a VPS with 2 vCPU, 2GB RAM, 20GB storage\n"
                             "  `korvel service create --name MyVM --cpu 2 --ram 2G --storage 20G`\n"
                             "\n"
                             "  # List services and show details\n"
                             "  `korvel service list`\n"
                             "  `korvel service info MyVM`\n"
                             "\n"
                             "  # Connect to VM shell\n"
                             "  `korvel shell MyVM`\n"
                             "\n"
                             "  # Start/stop VM\n"
                             "  `korvel start MyVM`\n"
                             "  `korvel stop MyVM`\n"
                             "\n"
                             "  # Add custom domain\n"
                             "  `korvel domain enable MyVM`\n"
                             "  `korvel domain add MyVM {0}`\n"
                             "  `korvel domain verify {0}`\n"
                             "\n"
                             "  # Check VPS pricing\n"
                             "  `korvel price`\n"
                             "  `korvel price --cpu 2 --ram 2G --storage 20G --bandwidth 40`\n",
                             kExampleDomain)},
                {"TIPS",
                 "    - Use `~.` (tilde + dot) after Enter to disconnect from shell/console\n"
                 "    - VM names are case-sensitive\n"
                 "    - Credits expire 12 months after top-up\n"
                 "    - Run `korvel help <command>` for detailed command help\n"},
                {"", fmt::format("More info: `{}`\n", KORVEL_DOCS_URL)},
            },
            color::bold};
}

Args parseGlobalFlags(const Args& args, GlobalOptions& options) {
    Args rest;
    rest.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The mark right after exec's VPS name hands the rest of the line to
        // the remote command as it is, words that look like these options too.
        if (arg == kRemoteCommandMark && rest.size() == 2 && rest.front() == "exec") {
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        const OptionList<GlobalOptions>& list = amongRemoteWords(rest) ? flagsReadEverywhere() : globalOptions();
        // "--color=auto" is "--color auto", as for every option with a value.
        const std::optional<JoinedValue> joined = splitJoinedValue(arg);
        const std::string_view name = joined ? joined->option : std::string_view(arg);
        const auto option = std::find_if(list.begin(), list.end(), [&](const Option<GlobalOptions>& o) {
            return o.info.matches(name) && (!joined || o.info.takesValue());
        });
        if (option == list.end()) {
            rest.push_back(arg);
            continue;
        }
        // As for every option, a value missing at the end leaves the option
        // unread.
        std::string value;
        if (joined) {
            value = std::string(joined->value);
        } else if (option->info.takesValue()) {
            if (i + 1 >= args.size()) break;
            value = args[++i];
        }
        // A global option only records what it was given: a word is judged
        // where it is used.
        (void)option->apply(options, value);
    }
    return rest;
}

Status execute(Console& console, const Args& args) {
    const Args rest = expandShorthand(parseGlobalFlags(args, console.options));
    TRY(decideOutput(console));
    TRY(decideColour(console));
    if (rest.empty()) {
        printMainHelp(console);
        return {};
    }
    const std::string& word = rest.front();
    const Args commandArgs(rest.begin() + 1, rest.end());

    if (word == "version" || word == "--version") {
        if (console.output == OutputFormat::Name) return refuseFormat(console, "version");
        warnUnknownOptions(console, strayOptions(commandArgs));
        return cmdVersion(console);
    }
    // Hidden: what the completion scripts ask while the user presses Tab.
    if (word == "__complete") return runCompleteRequest(commandArgs, console);
    if (word == "help" || isHelpFlag(word)) {
        if (commandArgs.empty()) {
            printMainHelp(console);
            return {};
        }
        return helpFor(console, commandArgs.front());
    }
    const Command* command = findCommand(word);
    if (command == nullptr || command->run == nullptr) return unknownCommand(console, word);
    TRY(checkDocuments(console, *command, commandArgs));
    // A help flag further on is for the command's parse to judge: it may be
    // an option's value, or a word of a remote command.
    if (!commandArgs.empty() && isHelpFlag(commandArgs.front()) && !command->readsLeadingHelp) {
        printHelpPage(console, command->helpPage());
        return {};
    }
    return command->run(*command, commandArgs, console);
}

}  // namespace korvel::cli

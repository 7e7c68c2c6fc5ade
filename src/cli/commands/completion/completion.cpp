// completion: its parse, its run and its help page.
#include "cli/commands/completion/completion.hpp"

#include "cli/options.hpp"

namespace korvel::cli {

// The first word picks the shell and must match exactly, so "Bash" or "ZSH" is refused; the words
// after it go to withStrayOptions along with the chosen options.
Parsed<CompletionOptions> parseCompletion(const Args& args) {
    if (args.empty()) {
        // A bare `korvel completion` stops here with the usage line, before any shell is chosen.
        return std::unexpected(UsageError{"Usage: korvel completion bash|zsh|fish", Error("missing shell"), true});
    }
    const std::string& shell = args.front();
    const auto rest = std::span(args).subspan(1);
    if (shell == "bash") return withStrayOptions<CompletionOptions>(CompletionOptions{CompletionShell::Bash}, rest);
    if (shell == "zsh") return withStrayOptions<CompletionOptions>(CompletionOptions{CompletionShell::Zsh}, rest);
    if (shell == "fish") return withStrayOptions<CompletionOptions>(CompletionOptions{CompletionShell::Fish}, rest);
    // Any other word is named in both messages: `korvel completion powershell` gives "Unsupported
    // shell: powershell".
    return std::unexpected(UsageError{"Unsupported shell: " + shell, Error("unsupported shell: " + shell)});
}

// The script is written as completionScript returns it for the chosen shell; no client is built
// here.
Status runCompletion(const CompletionOptions& options, Console& console) {
    console.writeOut(completionScript(options.shell));
    return {};
}

// The three INSTALL lines follow the three shells parseCompletion accepts.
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

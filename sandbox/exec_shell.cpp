/*
 * Imitates a shell without starting any process. runInSession cuts the line with splitCommands at
 * unquoted ";" and "&&", reads each piece into words with readWords (which calls expandVariable
 * against the session's variables and the last exit status), and passes the words to runCommand.
 * The ShellSession is the only state kept: cd and export write into it, and later pieces of the
 * same line and later calls see the change. The output of every command run is concatenated, and
 * the exit code is that of the last one run.
 */
#include "exec_shell.hpp"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace korvel::sandbox {
namespace {

struct Command {
    std::string_view text;
    bool onlyIfSuccess = false;  // joined to the previous one by "&&"
};

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Splits the line at the ";" and "&&" that stand outside quotes. Words are
// read later, one command at a time, so "export A=1; echo $A" sees A.
std::vector<Command> splitCommands(std::string_view line) {
    std::vector<Command> commands;
    std::size_t start = 0;
    bool guarded = false;
    // Inside an open quote, ";" and "&&" are plain text, so an unclosed quote makes the rest of
    // the line one piece.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';' || line.substr(i, 2) == "&&") {
            commands.push_back({line.substr(start, i - start), guarded});
            guarded = c == '&';
            if (guarded) ++i;
            start = i + 1;
        }
    }
    // The tail is always pushed, so a trailing ";" leaves an empty piece, which reads as no words
    // and is skipped.
    commands.push_back({line.substr(start), guarded});
    return commands;
}

// Expands $NAME, ${NAME} and $? at position i of the text into word.
std::size_t expandVariable(std::string_view text, std::size_t i, const ShellSession& session, int lastStatus,
                           std::string& word) {
    std::size_t j = i + 1;
    std::string name;
    // $? is the exit code of the last command run earlier in this line, or 0 before any has run.
    if (j < text.size() && text[j] == '?') {
        word += std::to_string(lastStatus);
        return j + 1;
    }
    if (j < text.size() && text[j] == '{') {
        const auto close = text.find('}', j);
        // Without a closing brace only the "$" is consumed, so the "{" and the rest are read as
        // plain text.
        if (close == std::string_view::npos) {
            word += '$';
            return i + 1;
        }
        name = std::string(text.substr(j + 1, close - j - 1));
        j = close + 1;
    } else {
        while (j < text.size() && isNameChar(text[j])) name += text[j++];
        if (name.empty()) {
            word += '$';
            return i + 1;
        }
    }
    // An unset name expands to nothing. The value is never split, so a value containing spaces
    // stays one word.
    if (const auto it = session.env.find(name); it != session.env.end()) word += it->second;
    return j;
}

// The words of one command, quotes removed and variables expanded (not
// inside single quotes).
std::vector<std::string> readWords(std::string_view text, const ShellSession& session, int lastStatus) {
    std::vector<std::string> words;
    std::string word;
    // A quote also starts a word, so echo '' yields an empty second word.
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Single quotes keep everything literal, while double quotes expand only "$". Backslashes
        // are never special.
        if (quote) {
            if (c == quote) {
                quote = 0;
                ++i;
            } else if (c == '$' && quote == '"') {
                i = expandVariable(text, i, session, lastStatus, word);
            } else {
                word += c;
                ++i;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '$') {
            inWord = true;
            i = expandVariable(text, i, session, lastStatus, word);
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Resolves target against cwd as text alone, without touching any file system. "." and empty parts
// vanish, and ".." drops the previous part but never rises above the root. Example: cwd "/root"
// with target "../tmp/./x" gives "/tmp/x", and "/.." gives "/".
std::string joinPath(const std::string& cwd, const std::string& target) {
    std::vector<std::string> parts;
    const std::string full = target.starts_with("/") ? target : cwd + "/" + target;
    std::size_t start = 0;
    while (start <= full.size()) {
        const auto slash = full.find('/', start);
        const std::string part = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string path;
    for (const auto& p : parts) path += "/" + p;
    return path.empty() ? "/" : path;
}

struct Step {
    ExecResult result;
    bool exits = false;
};

Step runCommand(ShellSession& session, const std::string& hostname, const std::vector<std::string>& words) {
    const std::string& name = words.front();
    if (name == "echo") {
        std::size_t first = 1;
        const bool newline = !(words.size() > 1 && words[1] == "-n");
        if (!newline) first = 2;
        std::string text;
        for (std::size_t i = first; i < words.size(); ++i) text += (i > first ? " " : "") + words[i];
        return {{text + (newline ? "\n" : ""), 0}};
    }
    if (name == "pwd") return {{session.cwd + "\n", 0}};
    if (name == "cd") {
        // Succeeds for any path, whether it exists or not; without an argument it goes to /root.
        session.cwd = words.size() > 1 ? joinPath(session.cwd, words[1]) : "/root";
        return {};
    }
    if (name == "export") {
        for (std::size_t i = 1; i < words.size(); ++i) {
            const auto eq = words[i].find('=');
            if (eq != std::string::npos) session.env[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
        return {};
    }
    if (name == "hostname") return {{hostname + "\n", 0}};
    if (name == "whoami") return {{"root\n", 0}};
    if (name == "uname") {
        if (words.size() > 1 && words[1] == "-a") {
            return {{"Linux " + hostname + " 6.8.0-45-generic #45-Ubuntu SMP PREEMPT_DYNAMIC x86_64 GNU/Linux\n", 0}};
        }
        return {{"Linux\n", 0}};
    }
    if (name == "true") return {};
    if (name == "false") return {{"", 1}};
    // The status is cut to 0..255: "exit 300" gives 44, "exit -1" gives 255, and text that is not
    // a number reads as 0.
    if (name == "exit") return {{"", words.size() > 1 ? std::atoi(words[1].c_str()) & 0xff : 0}, true};
    return {{"bash: " + name + ": command not found\n", 127}};
}

}  // namespace

ExecResult runInSession(ShellSession& session, const std::string& hostname, std::string_view commandLine) {
    ExecResult total;
    for (const Command& command : splitCommands(commandLine)) {
        // A "&&" piece runs only when the last piece that actually ran ended with 0. A skipped
        // piece leaves the code as it was, so in "false && a && b; c" both a and b are skipped and
        // c runs.
        if (command.onlyIfSuccess && total.exitCode != 0) continue;
        const auto words = readWords(command.text, session, total.exitCode);
        if (words.empty()) continue;
        const Step step = runCommand(session, hostname, words);
        total.output += step.result.output;
        total.exitCode = step.result.exitCode;
        if (step.exits) break;
    }
    return total;
}

}  // namespace korvel::sandbox

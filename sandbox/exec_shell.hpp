#pragma once

#include <map>
#include <string>
#include <string_view>

namespace korvel::sandbox {

// What persists between exec calls on one VPS, as the service's tmux
// session keeps it: the working directory and the exported variables.
struct ShellSession {
    std::string cwd = "/root";
    std::map<std::string, std::string> env;
};

struct ExecResult {
    std::string output;
    int exitCode = 0;
};

// Runs a command line in a tiny imitation of a shell: enough for echo,
// pwd, cd, export, hostname, whoami, uname, true, false and exit, joined by
// ";" and "&&". Anything else is "command not found", as on a bare VM.
ExecResult runInSession(ShellSession& session, const std::string& hostname, std::string_view commandLine);

}  // namespace korvel::sandbox

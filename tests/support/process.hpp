#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::test {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

struct RunOptions {
    // Environment of the child beyond PATH; HOME is set to a fresh
    // temporary directory unless given here.
    std::map<std::string, std::string> env;
    // Text fed to standard input; without it standard input is closed.
    std::optional<std::string> input;
};

// Runs a program with the given arguments, capturing both output streams.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs build/korvel.
RunResult runKorvel(const std::vector<std::string>& args, const RunOptions& options = {});

// A temporary directory removed with everything in it at the end of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace korvel::test

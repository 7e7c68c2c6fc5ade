#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace korvel::test {

// Where a program on a pseudo-terminal writes its standard error.
enum class ErrorStream { Pipe, Terminal };

// A program run on a pseudo-terminal, as a user runs it in a console: its
// standard input and output are the terminal (and it is the terminal's
// session leader, so window changes signal it), its standard error is a
// pipe read apart, or the terminal too. Every wait is bounded; a program
// still running at the end is killed.
class PtyProcess {
public:
    // HOME and PATH as runProgram sets them: give HOME in `env`.
    PtyProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, int rows = 30, int columns = 100,
               ErrorStream errorStream = ErrorStream::Pipe);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // Keystrokes, in one write.
    void type(const std::string& keys);

    // Reads the terminal until `needle` has appeared after the point the
    // last successful wait stopped at.
    bool waitFor(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads standard error until it holds `needle` anywhere.
    bool waitForError(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Everything shown on the terminal, and written on standard error, so far.
    std::string output();
    std::string errors();

    // Changes the window size, which sends the program SIGWINCH.
    void resize(int rows, int columns);
    void signal(int number);

    // The exit status (128 + the signal for a killed program), or nothing
    // when it is still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Whether the terminal's mode is the one it had before the program ran.
    bool modeIsInitial() const;

private:
    void drain();
    void drainErrors();

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept to read the terminal's mode
    int errors_ = -1;
    termios initial_{};
    std::string seen_;
    std::size_t consumed_ = 0;
    std::string errorText_;
    std::optional<int> status_;
};

}  // namespace korvel::test

#pragma once

#include <utility>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "common/error.hpp"

// Everything the terminal session needs from the console, behind one small
// interface. The only implementation is POSIX (console_posix.cpp); a port to
// another platform replaces that one file.
namespace korvel::terminal {

// A console stream as the platform names it: a file descriptor here.
using ConsoleHandle = int;

struct WindowSize {
    int columns = 0;
    int rows = 0;
};

bool isTerminal(ConsoleHandle handle);

// The visible size of the console behind `handle`. A console that reports
// no columns or no rows has no usable size, and fails like one without any.
Result<WindowSize> windowSize(ConsoleHandle handle);

// A console's mode from before it was switched to raw.
class SavedMode {
public:
    SavedMode(SavedMode&&) noexcept;
    SavedMode& operator=(SavedMode&&) noexcept;
    ~SavedMode();

    struct State;  // the platform's own record

private:
    explicit SavedMode(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;

    friend Result<SavedMode> enterRawMode(ConsoleHandle handle);
    friend Status restoreMode(const SavedMode& mode);
};

// Raw mode: no line buffering, no echo, and control keys (Ctrl+C among them)
// reach the program as bytes instead of acting on it. Until the mode is
// restored, the signals that end a process (SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1/2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ) put the console
// back before they end it, so no way out leaves the user's console unusable.
Result<SavedMode> enterRawMode(ConsoleHandle handle);

// Puts the console back into the saved mode and drops the signal guard.
Status restoreMode(const SavedMode& mode);

// Writes all of `bytes`, however many writes the console takes for them.
Status writeConsole(ConsoleHandle handle, std::string_view bytes);

// Reads a console's input in a way another thread can interrupt, so a
// session can end while nobody types.
class ConsoleInput {
public:
    static Result<std::unique_ptr<ConsoleInput>> open(ConsoleHandle handle);
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // One read of at most `buffer.size()` bytes, as many as are there; 0 at
    // the end of the input and once `stop` was called.
    Result<std::size_t> read(std::span<char> buffer);

    // Wakes `read` for good; safe from any thread, and more than once.
    void stop();

    struct State;

private:
    explicit ConsoleInput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

enum class ConsoleEvent {
    Interrupt,  // Ctrl+C that still reaches the process, or a kill -INT
    Resize,     // the console window changed its size
};

// The interrupt and window-change signals as events that one thread waits
// for. One watcher at a time; the earlier handlers come back when it goes.
class ConsoleEvents {
public:
    static Result<std::unique_ptr<ConsoleEvents>> watch();
    ~ConsoleEvents();
    ConsoleEvents(const ConsoleEvents&) = delete;
    ConsoleEvents& operator=(const ConsoleEvents&) = delete;

    // Blocks until an event arrives; nothing once `stop` was called.
    std::optional<ConsoleEvent> wait();

    // Wakes `wait` for good; safe from any thread, and more than once.
    void stop();

    struct State;

private:
    explicit ConsoleEvents(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace korvel::terminal

#pragma once

#include <utility>
#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include "common/error.hpp"

namespace korvel::sandbox {

// Where the shells of one sandbox run: a fresh directory under the system's
// temporary directory, one subdirectory per VPS, removed at the end.
class ScratchArea {
public:
    static Result<std::unique_ptr<ScratchArea>> create();
    ~ScratchArea();
    ScratchArea(const ScratchArea&) = delete;
    ScratchArea& operator=(const ScratchArea&) = delete;

    // The VPS's home directory, created on first use. Identifiers become
    // safe file names, so no identifier can point outside the area.
    Result<std::string> directoryFor(const std::string& vpsId) const;
    // Where the VPS's exec commands are written to be read by its shell,
    // outside the home directory so they never show up in a listing.
    Result<std::string> commandFileFor(const std::string& vpsId) const;

private:
    explicit ScratchArea(std::string root) : root_(std::move(root)) {}
    std::string root_;
};

// A real /bin/sh in a pseudo-terminal: the interactive side of a VPS.
class PtyShell {
public:
    enum class Kind {
        Shell,    // a shell prompt at once
        Console,  // a login prompt first, as a virtual console shows
    };
    static Result<std::shared_ptr<PtyShell>> spawn(const boost::asio::any_io_executor& executor, Kind kind,
                                                   const std::string& directory, const std::string& hostname);
    ~PtyShell();  // ends the shell and everything it started
    PtyShell(const PtyShell&) = delete;
    PtyShell& operator=(const PtyShell&) = delete;

    boost::asio::posix::stream_descriptor& terminal() { return master_; }
    void resize(int columns, int rows);
    // Whether the shell is still there to attach to.
    bool alive();

private:
    PtyShell(const boost::asio::any_io_executor& executor, pid_t pid, int master);
    pid_t pid_;
    boost::asio::posix::stream_descriptor master_;
};

struct ExecOutcome {
    std::string output;
    int exitCode = 0;
    bool timedOut = false;
};

// One persistent /bin/sh that runs command after command, so what one
// command exports or where it changes to is there for the next. Commands
// run one at a time; a caller that finds it busy waits its turn.
class ExecShell {
public:
    ExecShell(std::string directory, std::string commandFile)
        : directory_(std::move(directory)), commandFile_(std::move(commandFile)) {}
    ~ExecShell();
    ExecShell(const ExecShell&) = delete;
    ExecShell& operator=(const ExecShell&) = delete;

    // Runs one command line and answers what it wrote (standard output and
    // error together) and its exit status. Past `limit` the shell and all it
    // started are killed, and the next command gets a fresh one.
    boost::asio::awaitable<Result<ExecOutcome>> run(std::string command, std::chrono::milliseconds limit);

private:
    Status start(const boost::asio::any_io_executor& executor);
    void stop();

    std::string directory_;
    std::string commandFile_;
    pid_t pid_ = -1;
    int input_ = -1;
    std::unique_ptr<boost::asio::posix::stream_descriptor> output_;
    bool busy_ = false;
};

}  // namespace korvel::sandbox

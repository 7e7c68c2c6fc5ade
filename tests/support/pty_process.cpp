/*
 * Runs a program whose standard input and output are a pseudo-terminal, and whose standard error
 * is a pipe or the same terminal, so a test can type keys, wait for text, resize the window,
 * signal the program and collect its exit status. The master side is non-blocking: each read
 * helper takes only what is already buffered, and each wait polls with a deadline and drains
 * between polls. seen_ collects all terminal output, and consumed_ marks where the last successful
 * waitFor stopped, so successive waits match in order.
 */
#include "pty_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>

namespace korvel::test {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left before the deadline, floored at 0 so that poll never gets a negative timeout,
// which would mean waiting forever.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads until read returns 0 or -1; on a non-blocking descriptor EAGAIN ends the loop, so the call
// takes only what is already available.
void readAll(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, int rows, int columns,
                       ErrorStream errorStream) {
    winsize size{};
    // Sizes are narrowed to unsigned short, as winsize stores them.
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The window size is set when the terminal is opened, so the program sees it from its first
    // instruction.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    ::tcgetattr(slave_, &initial_);
    // The read end stays with the parent in both modes. With ErrorStream::Terminal the child's
    // write end closes on exec, so nothing is ever read from it.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    // Only PATH gets a default here; HOME must come in env.
    std::map<std::string, std::string> environment = env;
    if (!environment.count("PATH")) environment["PATH"] = "/usr/bin:/bin";
    std::vector<std::string> envText;
    for (const auto& [k, v] : environment) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // What forkpty does, but with the slave opened (and its mode read)
        // before the program can change it.
        const int slave = ::dup(slave_);
        // login_tty starts a new session with this terminal as its controlling terminal and puts
        // it on 0, 1 and 2, consuming the copy it is given. The status 126 marks a setup failure,
        // so it can be told apart from a failed execve (127).
        if (slave < 0 || ::login_tty(slave) != 0) _exit(126);
        // Runs after login_tty, so it replaces the terminal copy on descriptor 2 with the pipe.
        if (errorStream == ErrorStream::Pipe) ::dup2(errorPipe[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ::close(errorPipe[1]);
    // Non-blocking, so drainErrors returns at once when nothing is waiting.
    errors_ = errorPipe[0];
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
    // Only a program that wait has not yet reaped is killed and reaped here, so none outlives the
    // object.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
    }
    ::close(master_);
    ::close(slave_);
    ::close(errors_);
}

void PtyProcess::type(const std::string& keys) {
    std::size_t written = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Writing is bounded to 5 seconds; keys still unwritten by then are not sent.
    while (written < keys.size() && Clock::now() < deadline) {
        // A full terminal input queue makes the non-blocking master return EAGAIN, which leads to
        // the drain-and-retry branch.
        const ssize_t w = ::write(master_, keys.data() + written, keys.size() - written);
        if (w > 0) {
            written += static_cast<std::size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("writing to the terminal failed");
        } else {
            drain();  // the program's output may be what holds it up
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

void PtyProcess::drain() {
    readAll(master_, seen_);
}

void PtyProcess::drainErrors() {
    readAll(errors_, errorText_);
}

bool PtyProcess::waitFor(const std::string& needle, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        drain();
        // Searching from consumed_ skips text that an earlier wait already matched; a prompt
        // printed twice needs two waits to pass both.
        if (const auto at = seen_.find(needle, consumed_); at != std::string::npos) {
            consumed_ = at + needle.size();
            return true;
        }
        const int left = millisecondsUntil(deadline);
        if (left == 0) return false;
        // Sleeps until output arrives or the deadline passes; the loop then drains and searches
        // again.
        pollfd pfd{master_, POLLIN, 0};
        ::poll(&pfd, 1, left);
    }
}

bool PtyProcess::waitForError(const std::string& needle, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        drainErrors();
        // Unlike waitFor, this searches all error text from the start, so the same needle
        // satisfies repeated waits.
        if (errorText_.find(needle) != std::string::npos) return true;
        const int left = millisecondsUntil(deadline);
        if (left == 0) return false;
        pollfd pfd{errors_, POLLIN, 0};
        ::poll(&pfd, 1, left);
    }
}

std::string PtyProcess::output() {
    drain();
    return seen_;
}

std::string PtyProcess::errors() {
    drainErrors();
    return errorText_;
}

void PtyProcess::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProcess::signal(int number) {
    // Once wait has stored a status the child has been reaped and its pid may be reused, so no
    // signal is sent.
    if (!status_) ::kill(pid_, number);
}

std::optional<int> PtyProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!status_) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // The same conversion as runProgram: a killed program gives 128 plus the signal
            // number.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Returns nothing while the program is still running at the deadline; it is left running.
        if (millisecondsUntil(deadline) == 0) return std::nullopt;
        // Keep reading, so a program writing much never blocks on a full terminal.
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Collects whatever the program wrote just before it exited.
    drain();
    return status_;
}

bool PtyProcess::modeIsInitial() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    // Compares the whole termios structure byte for byte with the mode read in the constructor,
    // before the child ran.
    return std::memcmp(&now, &initial_, sizeof now) == 0;
}

}  // namespace korvel::test

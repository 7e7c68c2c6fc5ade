#include "config/token_command.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/text.hpp"
#include "config/config.hpp"

extern char** environ;

namespace korvel::config {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<Error> commandError(std::string_view profile, std::string_view what) {
    std::string text = "token_command of profile '";
    text.append(profile).append("' ").append(what);
    return failOfKind(ErrorKind::Auth, std::move(text));
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The started program until it is reaped. Whatever way runTokenCommand
// leaves early, the group is killed and the leader reaped, so no zombie and
// no straggler outlives the call. The group is only signalled while its
// leader is unreaped: until then no new process can be given its number.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ > 0) killGroup();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void killGroup() {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    // The wait status once the program has ended; none when the deadline
    // comes first. Closing its output does not end a program, so this
    // looks again every few milliseconds rather than blocking.
    Result<std::optional<int>> waitUntil(Clock::time_point deadline) {
        for (;;) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return status;
            }
            if (done < 0) {
                if (errno == EINTR) continue;
                return fail(systemErrorText(errno));
            }
            if (Clock::now() >= deadline) return std::nullopt;
            const timespec pause{0, 5'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }

private:
    pid_t pid_;
};

// Starts argv with its standard output on `output`, returning the errno of
// a failed start (posix_spawnp reports a failed exec as well).
int spawn(std::span<const std::string> argv, int output, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Not every descriptor korvel or a library opened is close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    // A password manager expects a fresh process's signals: none blocked,
    // and SIGPIPE deadly however korvel's caller left it.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int result = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

std::string signalText(int signal) {
    if (const char* name = ::sigabbrev_np(signal)) return std::string("SIG") + name;
    return std::to_string(signal);
}

enum class ReadEnd { Done, TimedOut, TooLong };

// Only korvel reads the pipe and only the program writes it, so SIGPIPE can
// reach the program (once korvel stops reading) but never korvel.
Result<ReadEnd> readOutput(int fd, Clock::time_point deadline, std::string& out) {
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return ReadEnd::TimedOut;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return fail(systemErrorText(errno));
        }
        if (ready == 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(systemErrorText(errno));
        }
        if (n == 0) return ReadEnd::Done;
        if (out.size() + static_cast<std::size_t>(n) > kTokenCommandOutputCap) return ReadEnd::TooLong;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

Result<std::string> runTokenCommand(std::span<const std::string> argv, std::string_view profile,
                                    std::chrono::milliseconds limit) {
    if (argv.empty()) return commandError(profile, "names no program");
    const auto deadline = Clock::now() + limit;

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return commandError(profile, "could not start: " + systemErrorText(errno));
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);

    pid_t pid = -1;
    if (const int err = spawn(argv, writeEnd.get(), pid); err != 0) {
        return commandError(profile, "could not start: " + systemErrorText(err));
    }
    Child child(pid);
    // Korvel's copy of the write end would keep the pipe open after the
    // program ends, and its end would never be seen.
    writeEnd.reset();

    std::string out;
    auto read = readOutput(readEnd.get(), deadline, out);
    if (!read) return commandError(profile, "could not be read: " + read.error().text());
    const auto timedOut = [&] { return commandError(profile, "timed out after " + durationText(limit)); };
    if (*read == ReadEnd::TimedOut) return timedOut();
    if (*read == ReadEnd::TooLong) {
        return commandError(profile, "printed more than " + std::to_string(kTokenCommandOutputCap) + " bytes");
    }

    auto ended = child.waitUntil(deadline);
    if (!ended) return commandError(profile, "could not be waited for: " + ended.error().text());
    const std::optional<int> exited = *ended;
    if (!exited) return timedOut();
    const int status = *exited;
    if (WIFSIGNALED(status)) return commandError(profile, "was killed by signal " + signalText(WTERMSIG(status)));
    if (WEXITSTATUS(status) != 0) {
        return commandError(profile, "exited with status " + std::to_string(WEXITSTATUS(status)));
    }

    if (out.ends_with("\r\n")) {
        out.resize(out.size() - 2);
    } else if (out.ends_with('\n')) {
        out.pop_back();
    }
    if (out.empty()) return commandError(profile, "printed no token");
    if (!validateToken(out)) return commandError(profile, "printed a token with a control character");
    return out;
}

}  // namespace korvel::config

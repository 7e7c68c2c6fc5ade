#include "shell_process.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/text.hpp"
#include "ids.hpp"

namespace korvel::sandbox {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kOutputLimit = 1 << 20;
constexpr int kTimedOutStatus = 124;  // what timeout(1) answers

// A console that greets like a VM's and asks for a login name before it
// hands over a shell. The host name arrives as $1, never as script text.
constexpr const char* kConsoleScript =
    "printf '\\n%s sandbox console\\n\\n' \"$1\"\n"
    "while :; do\n"
    "  printf '%s login: ' \"$1\"\n"
    "  IFS= read -r user || exit 0\n"
    "  [ -n \"$user\" ] && break\n"
    "done\n"
    "printf 'Welcome. This console runs a shell of the sandbox host.\\n'\n"
    "exec /bin/sh -i\n";

std::string safeName(const std::string& id) {
    const bool plain = !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
    if (plain) return id;
    // "%" never appears in a plain name, so the two kinds cannot collide.
    return "%" + hexText(id);
}

// The child keeps only its standard streams: an inherited client
// connection would stay open for as long as the shell lives.
void closeInheritedDescriptors() {
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limit; ++fd) ::close(fd);
}

void prepareChild(const std::string& directory) {
    closeInheritedDescriptors();
    // The sandbox ignores SIGPIPE; the commands it runs should not.
    ::signal(SIGPIPE, SIG_DFL);
    ::setenv("HOME", directory.c_str(), 1);
    ::setenv("PS1", "$ ", 1);
    if (::chdir(directory.c_str()) != 0) _exit(126);
}

// Waits a moment for a shell that is on its way out, so its own exit
// status is what gets reported; one that lingers is ended.
int collect(pid_t pid) {
    int status = 0;
    for (int tries = 0; tries < 100; ++tries) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return status;
        ::usleep(10000);
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Ends a shell and every process in its group, then collects it.
void killGroup(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// `sh -n`: whether the command parses, and the shell's complaint if not.
// Checked apart, because a syntax error ends a shell that reads commands
// from a pipe, and with it everything the earlier commands set up.
Result<std::string> syntaxErrors(const std::string& file, const std::string& directory) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (::chdir(directory.c_str()) != 0) _exit(126);
        closeInheritedDescriptors();
        ::execl("/bin/sh", "sh", "-n", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (text.size() < kOutputLimit) text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
    if (text.empty()) return std::string("syntax error\n");
    // The file is the sandbox's business; the complaint is about the command.
    for (auto at = text.find(file); at != std::string::npos; at = text.find(file, at + 2)) text.replace(at, file.size(), "sh");
    return text;
}

}  // namespace

// ---- scratch area ----

Result<std::unique_ptr<ScratchArea>> ScratchArea::create() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvel-sandbox-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fail("cannot create a scratch directory: " + std::string(std::strerror(errno)));
    }
    return std::unique_ptr<ScratchArea>(new ScratchArea(pattern));
}

ScratchArea::~ScratchArea() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

Result<std::string> ScratchArea::directoryFor(const std::string& vpsId) const {
    const std::string path = root_ + "/vps/" + safeName(vpsId);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail("cannot create " + path + ": " + ec.message());
    return path;
}

Result<std::string> ScratchArea::commandFileFor(const std::string& vpsId) const {
    const std::string directory = root_ + "/exec";
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) return fail("cannot create " + directory + ": " + ec.message());
    return directory + "/" + safeName(vpsId) + ".sh";
}

// ---- pseudo-terminal shell ----

PtyShell::PtyShell(const asio::any_io_executor& executor, pid_t pid, int master)
    : pid_(pid), master_(executor, master) {}

Result<std::shared_ptr<PtyShell>> PtyShell::spawn(const asio::any_io_executor& executor, Kind kind,
                                                  const std::string& directory, const std::string& hostname) {
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    if (pid == 0) {
        prepareChild(directory);
        ::setenv("TERM", "xterm-256color", 1);
        if (kind == Kind::Console) {
            ::execl("/bin/sh", "sh", "-c", kConsoleScript, "sh", hostname.c_str(), static_cast<char*>(nullptr));
        } else {
            ::execl("/bin/sh", "sh", "-i", static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    return std::shared_ptr<PtyShell>(new PtyShell(executor, pid, master));
}

PtyShell::~PtyShell() {
    boost::system::error_code ignored;
    master_.close(ignored);
    killGroup(pid_);
}

void PtyShell::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // The kernel tells the shell's foreground programs with SIGWINCH.
    ::ioctl(master_.native_handle(), TIOCSWINSZ, &size);
}

bool PtyShell::alive() {
    return ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

// ---- exec shell ----

ExecShell::~ExecShell() {
    stop();
}

void ExecShell::stop() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    output_.reset();
    killGroup(pid_);
    pid_ = -1;
}

Status ExecShell::start(const asio::any_io_executor& executor) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        return fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::setsid();
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        prepareChild(directory_);
        ::execl("/bin/sh", "sh", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    pid_ = pid;
    input_ = in[1];
    output_ = std::make_unique<asio::posix::stream_descriptor>(executor, out[0]);
    return {};
}

asio::awaitable<Result<ExecOutcome>> ExecShell::run(std::string command, std::chrono::milliseconds limit) {
    const auto executor = co_await asio::this_coro::executor;
    const auto deadline = Clock::now() + limit;
    asio::steady_timer timer(executor);
    boost::system::error_code ec;
    while (busy_) {
        if (Clock::now() >= deadline) co_return ExecOutcome{"", kTimedOutStatus, true};
        timer.expires_after(std::chrono::milliseconds(10));
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    busy_ = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{busy_};

    {
        std::ofstream file(commandFile_, std::ios::binary | std::ios::trunc);
        file << command << '\n';
        if (!file) co_return fail("cannot write " + commandFile_);
    }
    auto errors = syntaxErrors(commandFile_, directory_);
    if (!errors) co_return std::unexpected(errors.error());
    if (!errors->empty()) co_return ExecOutcome{*errors, 2, false};

    if (pid_ < 0) {
        if (auto started = start(executor); !started) co_return std::unexpected(started.error());
    }
    // The marker closes the command's output; its own newline goes first so
    // output without a final newline still ends where it did.
    const std::string marker = "__korvel_exec_done_" + randomHex(8);
    const std::string line = ". " + shellQuoted(commandFile_) + " </dev/null; printf '\\n%s %d\\n' " + marker + " \"$?\"\n";
    std::string_view pending = line;
    while (!pending.empty()) {
        const ssize_t written = ::write(input_, pending.data(), pending.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            stop();
            co_return fail("the shell is gone");
        }
        pending.remove_prefix(static_cast<std::size_t>(written));
    }

    timer.expires_at(deadline);
    bool timedOut = false;
    timer.async_wait([this, &timedOut](const boost::system::error_code& error) {
        if (error) return;
        timedOut = true;
        if (output_) output_->cancel();
    });
    ExecOutcome outcome;
    std::string captured;
    const std::string end = "\n" + marker + " ";
    char buffer[8192];
    for (;;) {
        const std::size_t got =
            co_await output_->async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        captured.append(buffer, got);
        const auto at = captured.rfind(end);
        if (at != std::string::npos && captured.size() > at + end.size() && captured.back() == '\n') {
            outcome.exitCode = std::atoi(captured.c_str() + at + end.size());
            captured.resize(at);
            timer.cancel();
            if (captured.size() > kOutputLimit) captured.resize(kOutputLimit);
            outcome.output = std::move(captured);
            co_return outcome;
        }
        // Past the limit only the last bytes are kept, where the marker will be.
        if (captured.size() > kOutputLimit + 2 * end.size() + 32) {
            captured.erase(kOutputLimit, captured.size() - kOutputLimit - end.size() - 32);
        }
    }
    timer.cancel();
    outcome.output = captured.substr(0, kOutputLimit);
    if (timedOut) {
        outcome.exitCode = kTimedOutStatus;
        outcome.timedOut = true;
        stop();
        co_return outcome;
    }
    // The command ended the shell itself (exit, exec): its status is the answer.
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    output_.reset();
    const int status = collect(pid_);
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    co_return outcome;
}

}  // namespace korvel::sandbox

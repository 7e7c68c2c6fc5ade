/*
 * Runs a child program with its three standard streams on pipes and collects what it writes, and
 * provides a self-removing directory type and whole-file helpers that the tests share. runProgram
 * builds the environment and argument arrays before forking, so the child only moves descriptors
 * and calls execve. The parent then polls stdout and stderr while feeding stdin, and reaps the
 * child once both output pipes reach end of file. When the caller gives no HOME, a TempDir serves
 * as HOME and is removed when runProgram returns.
 */
#include "process.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::test {
namespace {

// Closes a descriptor at most once and sets it to -1, which the poll loop reads as "no longer
// watched"; calling it again on -1 does nothing.
void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    ::signal(SIGPIPE, SIG_IGN);
    // All three pipes are close-on-exec, so the program keeps only the copies dup2 places on 0, 1
    // and 2, and no stray write end holds an output pipe open after the child exits.
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
        ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }

    // Stays alive until runProgram returns, so a generated HOME exists for the whole run and is
    // deleted afterwards.
    std::optional<TempDir> home;
    std::map<std::string, std::string> env = options.env;
    if (!env.count("HOME")) {
        home.emplace();
        env["HOME"] = home->path();
    }
    if (!env.count("PATH")) env["PATH"] = "/usr/bin:/bin";
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    // argv[0] is the program path exactly as given.
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Everything the child needs is built before the fork, so the child only calls dup2, execve
    // and _exit.
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        // A failed execve shows up as an ordinary exit status of 127 in the result.
        _exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    RunResult result;
    int inFd = inPipe[1], outFd = outPipe[0], errFd = errPipe[0];
    const std::string input = options.input.value_or("");
    std::size_t written = 0;
    // No input, or empty input, closes stdin at once, so the program reads end of file instead of
    // waiting.
    if (input.empty()) closeIfOpen(inFd);

    // Only the two output pipes decide when the loop ends; a stdin still being fed does not keep
    // it running once both outputs have closed.
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                const ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A failed write stops the feeding instead of ending the test. For example, EPIPE
                // after the program closes its stdin arrives as an error because SIGPIPE is
                // ignored above.
                if (w < 0 || written == input.size()) closeIfOpen(inFd);
                continue;
            }
            char buffer[65536];
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            // End of file (0) and a read error are handled alike, so a broken pipe drops out of
            // the poll set instead of spinning.
            if (r <= 0) {
                if (fds[i].fd == outFd) closeIfOpen(outFd); else closeIfOpen(errFd);
                continue;
            }
            (fds[i].fd == outFd ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
        }
    }
    closeIfOpen(inFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed by a signal reads as 128 plus the signal number; SIGKILL (9) gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult runKorvel(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgram(KORVEL_BINARY, args, options);
}

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
    // std::string.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have made parts read-only; give them back before removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Changing a link's permissions would change its target's, which
        // may be anything (a test links to /dev/zero).
        if (it->is_symlink(ec)) continue;
        // Adding owner read, write and execute lets remove_all enter and empty every directory.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Every filesystem call here takes an error_code, so the destructor never throws, even when
    // removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    // Creates any missing parent directories first, so a test can write into a nested path that
    // does not exist yet.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace korvel::test

/*
 * Checks runTokenCommand, which runs a program and takes its output as an access token for a named
 * profile. Each test calls it through run with the profile "work", so every error must begin with
 * that profile's name. Some tests change this process's state first (standard streams,
 * descriptors, signal mask and handlers, an interval timer) and restore it afterwards. This shows
 * that the child gets a clean setup and that waiting copes with interruption. Timeouts are checked
 * by reading /proc for the killed process group.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "config/token_command.hpp"
#include "process.hpp"

using namespace korvel;
using korvel::config::runTokenCommand;
using korvel::test::readFile;
using korvel::test::TempDir;

namespace {

// Printed by the commands below wherever a token would be, so a test can
// see that it never reaches an error.
constexpr const char* kSecret = "korvel-secret-7Qx2";

// Wraps a script so it runs under /bin/sh, while the program under test is given an explicit argv.
std::vector<std::string> sh(const std::string& script) {
    return {"/bin/sh", "-c", script};
}

// The default limit is the real one. Only the timeout test passes a shorter one.
Result<std::string> run(const std::vector<std::string>& argv,
                        std::chrono::milliseconds limit = config::kTokenCommandLimit) {
    return runTokenCommand(argv, "work", limit);
}

std::string withSecret(const std::string& format) {
    std::string script = format;
    // Every "SECRET" placeholder is replaced, so the script prints the token-like text. The search
    // starts again from the beginning each time, which ends because kSecret itself contains no
    // "SECRET".
    for (std::size_t at; (at = script.find("SECRET")) != std::string::npos;) script.replace(at, 6, kSecret);
    return script;
}

// Puts another descriptor in the place of one of this process's standard
// streams for a scope, as the program's caller may have left them.
class StreamSwap {
public:
    // The original descriptor is saved with dup before dup2 overwrites it, so the destructor can
    // put it back. This relies on both calls succeeding.
    StreamSwap(int stream, int replacement) : stream_(stream), saved_(::dup(stream)) { ::dup2(replacement, stream); }
    ~StreamSwap() {
        ::dup2(saved_, stream_);
        ::close(saved_);
    }
    StreamSwap(const StreamSwap&) = delete;
    StreamSwap& operator=(const StreamSwap&) = delete;

private:
    int stream_;
    int saved_;
};

// An argv and the exact token it must yield.
struct TokenCase {
    std::vector<std::string> argv;
    std::string token;
};

TEST(RunTokenCommand, ReturnsTheOutputWithOneLineEndRemoved) {
    const TokenCase cases[] = {
        {sh("printf tok-123"), "tok-123"},
        {sh("printf 'tok-123\\n'"), "tok-123"},
        {sh("printf 'tok-123\\r\\n'"), "tok-123"},
        {sh("printf 'a b '"), "a b "},
        {{"/bin/echo", "tok"}, "tok"},
        // Found in PATH, and its arguments reach it untouched by any shell.
        {{"echo", "$HOME", "a;b", "*"}, "$HOME a;b *"},
        // Output that comes in pieces is read to its end.
        {sh("printf ab; sleep 0.2; printf cd"), "abcd"},
        {sh("head -c 65536 /dev/zero | tr '\\0' a"), std::string(config::kTokenCommandOutputCap, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const auto token = run(c.argv);
        ASSERT_TRUE(token) << token.error().text();
        EXPECT_EQ(*token, c.token);
    }
}

struct FailureCase {
    std::vector<std::string> argv;
    std::string error;
};

TEST(RunTokenCommand, EveryFailureNamesTheProfileAndNeverShowsTheOutput) {
    // The error text for output over the cap includes the cap's value.
    const std::string over = "printed more than " + std::to_string(config::kTokenCommandOutputCap) + " bytes";
    const FailureCase cases[] = {
        {sh(withSecret("printf SECRET; exit 3")), "exited with status 3"},
        {sh(withSecret("printf SECRET; kill -TERM $$")), "was killed by signal SIGTERM"},
        {sh("true"), "printed no token"},
        {sh("printf '\\n'"), "printed no token"},
        {sh("printf '\\r\\n'"), "printed no token"},
        {sh(withSecret("printf 'SECRET\\n\\n'")), "printed a token with a control character"},
        {sh(withSecret("printf 'SECRET\\nmore'")), "printed a token with a control character"},
        {sh(withSecret("printf 'SECRET\\tx'")), "printed a token with a control character"},
        {sh(withSecret("printf 'SECRET\\r'")), "printed a token with a control character"},
        {sh(withSecret("printf 'SECRET\\033[2J'")), "printed a token with a control character"},
        {sh(withSecret("printf 'SECRET\\177'")), "printed a token with a control character"},
        {sh("head -c 65537 /dev/zero | tr '\\0' a"), over},
        {sh("head -c 100000 /dev/zero | tr '\\0' a"), over},
        // Endless output is cut off, not read until the time runs out.
        {{"yes", kSecret}, over},
        {{"/nonexistent/korvel-token-helper"}, "could not start: no such file or directory"},
        {{"korvel-no-such-token-helper"}, "could not start: no such file or directory"},
        {{"/dev/null"}, "could not start: permission denied"},
        {{}, "names no program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "(no argv)" : c.argv.back());
        const auto token = run(c.argv);
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().text(), "token_command of profile 'work' " + c.error);
        EXPECT_EQ(token.error().kind(), ErrorKind::Auth);
        // None of the scripts' printed secret may appear in any error, including for output that
        // was rejected.
        EXPECT_EQ(token.error().text().find(kSecret), std::string::npos);
    }
}

// Processes of the group that have not ended (a zombie has).
int liveMembersOf(pid_t group) {
    // A process is counted when the fifth field of its stat line, the process group, equals the
    // given group and its state is neither Z nor X.
    int live = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Entries under /proc whose names are not all digits are not processes.
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // The command name sits in parentheses and may itself contain spaces or ')'. So the fields
        // are read after the last ')', where the state, parent id and group id come first.
        const auto afterName = stat.rfind(')');
        if (afterName == std::string::npos) continue;
        char state = 0;
        long parent = 0, processGroup = 0;
        if (std::sscanf(stat.c_str() + afterName + 1, " %c %ld %ld", &state, &parent, &processGroup) != 3) continue;
        if (processGroup == group && state != 'Z' && state != 'X') ++live;
    }
    return live;
}

// Each script makes a different kind of child outlive the 300ms limit. Because "$0" is the file
// path given after the script, the shell can record its pid, which is also the id of its process
// group.
TEST(RunTokenCommand, AtTheLimitTheWholeProcessGroupIsKilled) {
    // The shell writes its number, which is its group's, before it waits.
    const char* scripts[] = {
        // Sleeps with the output open.
        "echo $$ > \"$0\"; sleep 10; printf SECRET",
        // Closes its output, then sleeps.
        "echo $$ > \"$0\"; exec >&-; sleep 10 & wait",
        // Ends at once, leaving a child with the output open.
        "echo $$ > \"$0\"; sleep 10 &",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        TempDir dir;
        const std::string groupFile = dir.path() + "/group";
        const auto started = std::chrono::steady_clock::now();
        const auto token = run({"/bin/sh", "-c", withSecret(script), groupFile}, std::chrono::milliseconds(300));
        // Finishing well before the 10-second sleeps proves the child was not waited out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().text(), "token_command of profile 'work' timed out after 300ms");
        EXPECT_EQ(token.error().kind(), ErrorKind::Auth);

        const pid_t group = std::atoi(readFile(groupFile).c_str());
        ASSERT_GT(group, 0);
        // SIGKILL takes effect at once, but the kernel may take a moment to
        // tear a process down.
        for (int i = 0; i < 100 && liveMembersOf(group) > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(liveMembersOf(group), 0);
    }
}

// This process's stdin is swapped for a pipe holding "typed\n" and its stderr for a file. The
// command must see end of input, yet its stderr must reach that file.
TEST(RunTokenCommand, TheProgramReadsNothingAndItsDiagnosticsReachTheUser) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::write(input[1], "typed\n", 6), 6);
    ::close(input[1]);
    TempDir dir;
    const std::string errorFile = dir.path() + "/stderr";
    const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(error, 0);
    Result<std::string> token;
    {
        StreamSwap swappedInput(STDIN_FILENO, input[0]);
        StreamSwap swappedError(STDERR_FILENO, error);
        // The swaps are undone when the inner scope ends, before any assertion runs.
        token = run(sh("echo 'unlock the store' >&2; if read line; then printf 'read:%s' \"$line\"; else printf eof; fi"));
    }
    ::close(input[0]);
    ::close(error);
    ASSERT_TRUE(token) << token.error().text();
    EXPECT_EQ(*token, "eof");
    EXPECT_EQ(readFile(errorFile), "unlock the store\n");
}

// One descriptor is opened without close-on-exec at the lowest free number and another at 200 or
// above. The script lists whichever of them it can see under /proc/$$/fd, and it must see neither.
TEST(RunTokenCommand, TheProgramGetsNoOtherDescriptorOfOurs) {
    const int low = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(low, 3);
    const int high = ::fcntl(low, F_DUPFD, 200);
    ASSERT_GE(high, 200);
    const auto token = run(sh("for n in " + std::to_string(low) + " " + std::to_string(high) +
                              "; do [ -e /proc/$$/fd/$n ] && printf 'open:%s ' $n; done; printf end"));
    ::close(low);
    ::close(high);
    ASSERT_TRUE(token) << token.error().text();
    EXPECT_EQ(*token, "end");
}

// Whether a signal is in a mask as /proc/<pid>/status shows it, given as
// "SigBlk:<hex> SigIgn:<hex>".
bool signalInMask(const std::string& masks, const std::string& field, int signal) {
    // Reads up to 16 hex digits after "field:". Signal n is bit n-1 of the mask.
    const auto at = masks.find(field + ":");
    if (at == std::string::npos) throw std::runtime_error("no " + field + " in " + masks);
    const unsigned long long mask = std::stoull(masks.substr(at + field.size() + 1, 16), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
}

TEST(RunTokenCommand, TheProgramStartsWithSIGPIPEDefaultAndNoSignalBlocked) {
    // While the command runs, SIGPIPE is ignored and SIGTERM is blocked in this thread. Both are
    // restored before the checks, so a failure cannot leave them behind.
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved);
    sigset_t blocked, savedMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);

    // awk reads its own /proc/self/status, so the masks shown are the child's. The output looks
    // like "SigBlk:<hex> SigIgn:<hex> ".
    const auto status = run({"awk", "/^Sig(Blk|Ign):/ { printf \"%s%s \", $1, $2 }", "/proc/self/status"});

    ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    ::sigaction(SIGPIPE, &saved, nullptr);
    ASSERT_TRUE(status) << status.error().text();
    EXPECT_FALSE(signalInMask(*status, "SigIgn", SIGPIPE)) << *status;
    EXPECT_FALSE(signalInMask(*status, "SigBlk", SIGTERM)) << *status;
}

void onAlarm(int) {}

TEST(RunTokenCommand, InterruptedWaitsAreResumed) {
    struct sigaction alarm {}, saved {};
    // The empty handler exists only so that SIGALRM interrupts blocking calls instead of ending
    // the process.
    alarm.sa_handler = onAlarm;  // without SA_RESTART: every wait fails with EINTR
    ::sigaction(SIGALRM, &alarm, &saved);
    // The timer fires every 10ms throughout the command's 0.5 seconds, so reads and waits are
    // interrupted many times.
    itimerval often{{0, 10'000}, {0, 10'000}}, off{};
    ::setitimer(ITIMER_REAL, &often, nullptr);

    // The token arrives after 0.3 seconds, then output closes while the shell lives on. The result
    // must still be "tok" and no error.
    const auto token = run(sh("sleep 0.3; printf tok; exec >&-; sleep 0.2"));

    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &saved, nullptr);
    ASSERT_TRUE(token) << token.error().text();
    EXPECT_EQ(*token, "tok");
}

}  // namespace

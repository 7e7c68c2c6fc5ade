// The console of a POSIX system: termios, ioctl and signals.
#include "terminal/console.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace korvel::terminal {
namespace {

std::string systemErrorText(int code) {
    std::string text = std::strerror(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// A pipe whose read end becomes readable once `wake` was called, for
// waking a thread that sits in poll.
class WakePipe {
public:
    Status open() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe: " + systemErrorText(errno));
        return {};
    }
    ~WakePipe() {
        for (const int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    void wake() {
        const char byte = 0;
        [[maybe_unused]] const auto ignored = ::write(fds_[1], &byte, 1);
    }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }

private:
    int fds_[2] = {-1, -1};
};

// Waits until `fd` is readable or `wake` is, whichever comes first; true
// for `fd`. A handle that cannot be polled counts as readable, so the read
// that follows reports what is wrong with it.
bool waitReadable(int fd, int wake) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return true;
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

// The signals whose default is to end the process, and that a user or the
// system may send a session: each puts a raw console back first. SIGINT
// and SIGWINCH are the session's own events; SIGPIPE keeps its default;
// SIGSEGV and SIGBUS are left to the sanitizers, which report on them.
constexpr std::array kGuardedSignals = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                        SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

// What the fatal-signal handler needs to put a raw console back: kept in
// static storage because a signal handler can reach nothing else.
std::atomic<int> guardedConsole{-1};
termios guardedMode{};
std::array<struct sigaction, kGuardedSignals.size()> earlierActions{};
std::array<bool, kGuardedSignals.size()> guarded{};

extern "C" void restoreConsoleAndDie(int signalNumber) {
    const int fd = guardedConsole.load();
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &guardedMode);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// A signal someone chose to ignore (nohup) stays ignored.
bool guardSignal(int signalNumber, struct sigaction& earlier) {
    if (::sigaction(signalNumber, nullptr, &earlier) != 0 || earlier.sa_handler == SIG_IGN) return false;
    struct sigaction action {};
    action.sa_handler = restoreConsoleAndDie;
    sigemptyset(&action.sa_mask);
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

void guardSignals() {
    for (std::size_t i = 0; i < kGuardedSignals.size(); ++i) guarded[i] = guardSignal(kGuardedSignals[i], earlierActions[i]);
}

void unguardSignals() {
    for (std::size_t i = 0; i < kGuardedSignals.size(); ++i) {
        if (guarded[i]) ::sigaction(kGuardedSignals[i], &earlierActions[i], nullptr);
        guarded[i] = false;
    }
}

std::atomic<int> eventPipe{-1};

extern "C" void noteConsoleEvent(int signalNumber) {
    const int fd = eventPipe.load();
    if (fd < 0) return;
    const int savedErrno = errno;
    const char byte = signalNumber == SIGINT ? 'i' : 'w';
    // A full pipe already holds an event of each kind worth reporting.
    [[maybe_unused]] const auto ignored = ::write(fd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool isTerminal(ConsoleHandle handle) {
    return ::isatty(handle) == 1;
}

Result<WindowSize> windowSize(ConsoleHandle handle) {
    winsize size{};
    if (::ioctl(handle, TIOCGWINSZ, &size) != 0) return fail("window size: " + systemErrorText(errno));
    if (size.ws_col == 0 || size.ws_row == 0) return fail("window size: the console reports none");
    return WindowSize{size.ws_col, size.ws_row};
}

Status writeConsole(ConsoleHandle handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(handle, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd pfd{handle, POLLOUT, 0};
            ::poll(&pfd, 1, -1);
            continue;
        }
        if (written <= 0) return fail("write: " + systemErrorText(errno));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// ---- raw mode ----

struct SavedMode::State {
    int fd = -1;
    termios mode{};
};

SavedMode::SavedMode(std::unique_ptr<State> state) : state_(std::move(state)) {}
SavedMode::SavedMode(SavedMode&&) noexcept = default;
SavedMode& SavedMode::operator=(SavedMode&&) noexcept = default;
SavedMode::~SavedMode() = default;

namespace {
std::mutex guardMutex;  // one raw console at a time: the process has one
}

Result<SavedMode> enterRawMode(ConsoleHandle handle) {
    auto state = std::make_unique<SavedMode::State>();
    state->fd = handle;
    if (::tcgetattr(handle, &state->mode) != 0) return fail(systemErrorText(errno));
    termios raw = state->mode;
    ::cfmakeraw(&raw);

    std::lock_guard lock(guardMutex);
    // Armed before the switch, so a signal in between finds the way back.
    guardedMode = state->mode;
    guardedConsole.store(handle);
    guardSignals();
    if (::tcsetattr(handle, TCSANOW, &raw) != 0) {
        const int error = errno;
        guardedConsole.store(-1);
        unguardSignals();
        return fail(systemErrorText(error));
    }
    return SavedMode(std::move(state));
}

Status restoreMode(const SavedMode& mode) {
    std::lock_guard lock(guardMutex);
    const bool restored = ::tcsetattr(mode.state_->fd, TCSANOW, &mode.state_->mode) == 0;
    const int error = errno;
    if (guardedConsole.load() == mode.state_->fd) {
        guardedConsole.store(-1);
        unguardSignals();
    }
    if (!restored) return fail(systemErrorText(error));
    return {};
}

// ---- input ----

struct ConsoleInput::State {
    int fd = -1;
    WakePipe wake;
    std::atomic<bool> stopped{false};
};

ConsoleInput::ConsoleInput(std::unique_ptr<State> state) : state_(std::move(state)) {}
ConsoleInput::~ConsoleInput() = default;

Result<std::unique_ptr<ConsoleInput>> ConsoleInput::open(ConsoleHandle handle) {
    auto state = std::make_unique<State>();
    state->fd = handle;
    if (auto opened = state->wake.open(); !opened) return std::unexpected(opened.error());
    return std::unique_ptr<ConsoleInput>(new ConsoleInput(std::move(state)));
}

Result<std::size_t> ConsoleInput::read(std::span<char> buffer) {
    for (;;) {
        if (state_->stopped.load() || !waitReadable(state_->fd, state_->wake.readEnd())) return 0;
        const ssize_t got = ::read(state_->fd, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR || errno == EAGAIN) continue;
        return fail("read: " + systemErrorText(errno));
    }
}

void ConsoleInput::stop() {
    state_->stopped.store(true);
    state_->wake.wake();
}

// ---- signals ----

struct ConsoleEvents::State {
    WakePipe events;
    WakePipe wake;
    std::atomic<bool> stopped{false};
    struct sigaction earlierInterrupt {}, earlierResize {};
};

ConsoleEvents::ConsoleEvents(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<ConsoleEvents>> ConsoleEvents::watch() {
    auto state = std::make_unique<State>();
    if (auto opened = state->events.open(); !opened) return std::unexpected(opened.error());
    if (auto opened = state->wake.open(); !opened) return std::unexpected(opened.error());
    eventPipe.store(state->events.writeEnd());
    struct sigaction action {};
    action.sa_handler = noteConsoleEvent;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGINT, &action, &state->earlierInterrupt) != 0 ||
        ::sigaction(SIGWINCH, &action, &state->earlierResize) != 0) {
        const int error = errno;
        ::sigaction(SIGINT, &state->earlierInterrupt, nullptr);
        eventPipe.store(-1);
        return fail("signal handler: " + systemErrorText(error));
    }
    return std::unique_ptr<ConsoleEvents>(new ConsoleEvents(std::move(state)));
}

ConsoleEvents::~ConsoleEvents() {
    ::sigaction(SIGINT, &state_->earlierInterrupt, nullptr);
    ::sigaction(SIGWINCH, &state_->earlierResize, nullptr);
    eventPipe.store(-1);
}

std::optional<ConsoleEvent> ConsoleEvents::wait() {
    for (;;) {
        if (state_->stopped.load() || !waitReadable(state_->events.readEnd(), state_->wake.readEnd())) {
            return std::nullopt;
        }
        char byte = 0;
        const ssize_t got = ::read(state_->events.readEnd(), &byte, 1);
        if (got == 1) return byte == 'i' ? ConsoleEvent::Interrupt : ConsoleEvent::Resize;
    }
}

void ConsoleEvents::stop() {
    state_->stopped.store(true);
    state_->wake.wake();
}

}  // namespace korvel::terminal

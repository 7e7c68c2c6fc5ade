// The terminal session against the sandbox's real shells, and against a
// scripted WebSocket server where exact messages matter. A pseudo-terminal
// stands in for the user's console.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "sandbox_process.hpp"
#include "terminal/terminal.hpp"

namespace korvel::test {
namespace {

using namespace std::chrono_literals;
using terminal::SessionEnd;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// The user's side of a console: the test types into and reads from the
// master end; the session gets the other end as its input and output.
class PtyConsole {
public:
    // Opens a pseudo-terminal pair sized rows by columns. The master is made non-blocking so drain
    // can read until nothing is left, and the slave's mode is saved so modeIsInitial can later
    // check that the session put it back.
    PtyConsole(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        ::tcgetattr(slave_, &initial_);
    }
    ~PtyConsole() {
        ::close(master_);
        ::close(slave_);
    }
    int slave() const { return slave_; }

    // Writes the keys to the master as if typed; the session reads them from the slave.
    void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // Sets the new size on the pty. The test then raises SIGWINCH itself so the session notices.
    void resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

    // Reads until `needle` has appeared since the last call that found one.
    bool waitFor(const std::string& needle, std::chrono::milliseconds limit = 10s) {
        // consumed_ moves past each match, so waiting twice for the same text needs it to appear
        // twice. Between checks, poll waits at most the time left, and drain takes in whatever
        // arrived.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto at = seen_.find(needle, consumed_); at != std::string::npos) {
                consumed_ = at + needle.size();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd pfd{master_, POLLIN, 0};
            ::poll(&pfd, 1, static_cast<int>(left.count()));
            drain();
        }
    }

    // Returns everything read so far, whatever waitFor has already matched.
    std::string all() {
        drain();
        return seen_;
    }

    // Compares the whole termios struct byte for byte with the one saved at construction.
    bool modeIsInitial() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return std::memcmp(&now, &initial_, sizeof now) == 0;
    }

private:
    // Reads until read returns 0 or -1. On the non-blocking master, -1 also means nothing more is
    // waiting right now.
    void drain() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) return;
            seen_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    termios initial_{};
    // Everything read from the master, never trimmed.
    std::string seen_;
    // Offset in seen_ where the next waitFor search starts.
    std::size_t consumed_ = 0;
};

// A pipe whose read end collects what the session writes on its error stream.
class Capture {
public:
    // Both ends are non-blocking, so text() returns what is buffered instead of waiting for the
    // writer.
    Capture() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    }
    ~Capture() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int writeEnd() const { return fds_[1]; }
    // Appends whatever is in the pipe to seen_ and returns all the text captured so far.
    std::string text() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fds_[0], buffer, sizeof buffer);
            if (got <= 0) return seen_;
            seen_.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int fds_[2];
    std::string seen_;
};

// First RUNNING VPS in the sandbox state, with a missing status read as empty; throws if none.
std::string runningVPS(const SandboxProcess& sandbox) {
    const auto state = sandbox.state();
    for (const auto& vps : state.at("vps")) {
        if (vps.value("status", "") == "RUNNING") return vps.at("id").get<std::string>();
    }
    throw std::runtime_error("the demo account has no running VPS");
}

std::string terminalURL(const SandboxProcess& sandbox, const std::string& id, const std::string& mode,
                        const std::string& token) {
    std::string base = sandbox.url();
    base.replace(0, 4, "ws");  // http -> ws
    return base + "/vps/terminal?uuid=" + id + "&token=" + token + "&mode=" + mode + "&force=true";
}

// Fills in the URL, a fixed User-Agent and the three console descriptors. Every other field keeps
// its default, and tests override it where they need to.
terminal::TerminalSettings settingsFor(std::string url, terminal::ConsoleStreams console) {
    terminal::TerminalSettings settings;
    settings.url = std::move(url);
    settings.userAgent = "korvel-cli/1.0";
    settings.console = console;
    return settings;
}

// A session running on its own thread, as the command's task runs it.
struct RunningSession {
    // Owns the terminal, while the async task holds only a raw pointer. The destructor therefore
    // makes sure the task has finished before terminal is destroyed.
    std::unique_ptr<terminal::Terminal> terminal;
    std::future<Result<SessionEnd>> result;

    // Connects in the constructor and throws with the error text if that fails, then runs run() on
    // its own thread.
    explicit RunningSession(terminal::TerminalSettings settings) {
        auto connected = terminal::newTerminal(std::move(settings));
        if (!connected) throw std::runtime_error(connected.error().text());
        terminal = std::move(*connected);
        result = std::async(std::launch::async, [t = terminal.get()] { return t->run(); });
    }
    // If the session is still running, close() ends it and the wait keeps the task from outliving
    // terminal. After end() has called get(), result is no longer valid, so nothing is done.
    ~RunningSession() {
        if (result.valid() && result.wait_for(0s) != std::future_status::ready) {
            terminal->close();
            result.wait();
        }
    }
    // Waits up to limit. On timeout it records a failure and closes the session; get() then blocks
    // until run() returns, so a hung session still yields a result.
    Result<SessionEnd> end(std::chrono::seconds limit = 10s) {
        if (result.wait_for(limit) != std::future_status::ready) {
            terminal->close();
            ADD_FAILURE() << "the session did not end";
        }
        return result.get();
    }
};

// Each test gets its own sandbox with shells allowed, its running VPS, a 30x100 console and an
// error capture. Members are built in declaration order, so vps reads from a sandbox that has
// already started.
class TerminalWithSandbox : public ::testing::Test {
protected:
    SandboxProcess sandbox{{"--allow-shell"}};
    std::string vps = runningVPS(sandbox);
    PtyConsole console{30, 100};
    Capture errors;

    // The session reads and writes the pty slave and writes errors into the capture pipe; mode is
    // passed on in the URL.
    RunningSession open(const std::string& mode = "shell") {
        return RunningSession(settingsFor(terminalURL(sandbox, vps, mode, sandbox.token()),
                                          {console.slave(), console.slave(), errors.writeEnd()}));
    }
};

TEST_F(TerminalWithSandbox, RelaysTheShellFollowsResizesAndLeavesOnTildeDot) {
    auto session = open();
    ASSERT_TRUE(console.waitFor("$ ")) << console.all();
    // $((1+1)) is expanded by the remote shell, so seeing one2 rather than the typed text proves
    // the command ran.
    console.type("echo one$((1+1))\r");
    EXPECT_TRUE(console.waitFor("one2")) << console.all();

    console.type("stty size\r");
    // stty size prints rows then columns, here the 30 by 100 given to the console.
    EXPECT_TRUE(console.waitFor("30 100")) << console.all();

    // The window changes: the remote terminal follows.
    console.resize(40, 120);
    // The signal goes to this process, where the session watches for it and sends the new size.
    std::raise(SIGWINCH);
    bool followed = false;
    // Retries up to 20 times, 500ms each, because the new size may reach the shell after an
    // earlier stty has already run.
    for (int attempt = 0; attempt < 20 && !followed; ++attempt) {
        console.type("stty size\r");
        followed = console.waitFor("40 120", 500ms);
    }
    EXPECT_TRUE(followed) << console.all();

    // "~." inside a line is sent as typed.
    console.type("echo a~.b | tr a-z A-Z\r");
    // tr upper-cases only the shell's output, so A~.B cannot come from the echo of the typed line.
    EXPECT_TRUE(console.waitFor("A~.B\r\n")) << console.all();

    // The earlier \r put these keys at the start of a line, where ~. leaves the session.
    console.type("~.");
    auto end = session.end();
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, SessionEnd::UserDisconnected);
    // The console is back in its own mode when the line is written, so its
    // output processing has turned the line feed into CR LF.
    EXPECT_TRUE(console.all().ends_with("\r\nConnection closed.\r\n")) << console.all();
    EXPECT_TRUE(console.modeIsInitial());
}

TEST_F(TerminalWithSandbox, ShellExitClosesTheSessionAndGivesTheConsoleBack) {
    auto session = open();
    ASSERT_TRUE(console.waitFor("$ ")) << console.all();
    console.type("exit\r");
    auto end = session.end();
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, SessionEnd::ServerClosed);
    EXPECT_TRUE(console.all().ends_with("\r\nConnection closed.\r\n")) << console.all();
    EXPECT_TRUE(console.modeIsInitial());
}

TEST_F(TerminalWithSandbox, ShellStateOutlivesTheConnection) {
    {
        auto first = open();
        ASSERT_TRUE(console.waitFor("$ ")) << console.all();
        console.type("export KEPT=forty-two; cd /\r");
        ASSERT_TRUE(console.waitFor("$ ")) << console.all();
        // \r starts a new line first, so the ~. that follows counts as the escape.
        console.type("\r~.");
        ASSERT_TRUE(first.end());
    }
    // A new connection to the same VPS still finds the variable and the directory set through the
    // first one.
    auto second = open();
    console.type("echo \"kept=$KEPT in $(pwd)\"\r");
    EXPECT_TRUE(console.waitFor("kept=forty-two in /\r\n")) << console.all();
}

TEST_F(TerminalWithSandbox, InterruptDisconnects) {
    auto session = open();
    ASSERT_TRUE(console.waitFor("$ ")) << console.all();
    // SIGINT is raised in this process, and the session ends as Interrupted rather than passing it
    // to the shell.
    std::raise(SIGINT);
    auto end = session.end();
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, SessionEnd::Interrupted);
    EXPECT_TRUE(console.all().ends_with("\r\nDisconnected.\r\n")) << console.all();
    EXPECT_TRUE(console.modeIsInitial());
}

TEST_F(TerminalWithSandbox, CloseFromAnotherThreadEndsQuietly) {
    auto session = open("console");
    // console mode answers with a login prompt instead of a shell prompt.
    ASSERT_TRUE(console.waitFor("login: ")) << console.all();
    // close() is called from the test thread while run() is on the session's thread; the session
    // ends as Stopped and writes no closing line.
    session.terminal->close();
    auto end = session.end();
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, SessionEnd::Stopped);
    EXPECT_EQ(console.all().find("Connection closed."), std::string::npos);
    EXPECT_TRUE(console.modeIsInitial());
}

TEST(TerminalDial, ReportsWhyTheConnectionFailed) {
    // Three sandboxes with different switches, so one loop can check a refusal from each.
    SandboxProcess open{{"--allow-shell"}};
    SandboxProcess withoutShells;
    SandboxProcess silent{{"--allow-shell", "--fault", R"({"path":"/vps/terminal","delay_ms":10000})"}};
    const std::string vps = runningVPS(open);
    std::string closedPort;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
        closedPort = std::to_string(acceptor.local_endpoint().port());
    }
    const struct {
        const char* what;
        std::string url;
        std::string want;
    } cases[] = {
        {"a token the server refuses", terminalURL(open, vps, "shell", "wrong"),
         "failed to connect to WebSocket: the server did not upgrade the connection (status: 401)"},
        {"a sandbox that runs no shells", terminalURL(withoutShells, vps, "shell", withoutShells.token()),
         "failed to connect to WebSocket: the server did not upgrade the connection (status: 403)"},
        {"an unknown VPS", terminalURL(open, "no-such-vps", "shell", open.token()),
         "failed to connect to WebSocket: the server did not upgrade the connection (status: 404)"},
        {"nobody listening", "ws://127.0.0.1:" + closedPort + "/vps/terminal",
         "failed to connect to WebSocket: dial tcp 127.0.0.1:" + closedPort + ": connection refused"},
        {"a handshake that is never answered", terminalURL(silent, vps, "shell", silent.token()),
         "failed to connect to WebSocket: handshake timed out after 1s"},
        {"an address that is not a WebSocket", "https://127.0.0.1:1/vps/terminal?token=secret",
         "failed to connect to WebSocket: unsupported scheme \"https\": the address must begin with ws:// or wss://"},
        {"a malformed address keeps the token out of the message", "ws://127.0.0.1:99999/x?token=secret",
         "failed to connect to WebSocket: malformed URL: invalid port \":99999\" after host"},
    };
    // Each URL must already fail in newTerminal, before any session runs. A 1s handshakeTimeout
    // turns the silent sandbox's 10000ms delay into a timeout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto settings = settingsFor(c.url, {});
        settings.handshakeTimeout = 1s;
        auto connected = terminal::newTerminal(std::move(settings));
        ASSERT_FALSE(connected);
        EXPECT_EQ(connected.error().text(), c.want);
    }
}

TEST(TerminalDial, SendsOriginAndUserAgent) {
    SandboxProcess sandbox{{"--allow-shell"}};
    const std::string vps = runningVPS(sandbox);
    auto settings = settingsFor(terminalURL(sandbox, vps, "shell", sandbox.token()), {});
    settings.origin = "https://web.example";
    auto connected = terminal::newTerminal(std::move(settings));
    ASSERT_TRUE(connected) << connected.error().text();
    (*connected)->close();
    const auto requests = sandbox.requests();
    // The upgrade is the last request the sandbox logged.
    ASSERT_FALSE(requests.empty());
    const auto& headers = requests.back().at("headers");
    EXPECT_EQ(headers.value("Origin", ""), "https://web.example");
    EXPECT_EQ(headers.value("User-Agent", ""), "korvel-cli/1.0");
    // The target shows the token as [VALID], so the token went in the query string.
    EXPECT_NE(requests.back().at("target").get<std::string>().find("token=[VALID]"), std::string::npos);
}

// A WebSocket server on loopback that records what it receives and sends
// what the test scripts, for the cases a real shell cannot produce on cue.
class ScriptedServer {
public:
    using Script = std::function<void(websocket::stream<beast::tcp_stream>&)>;

    // Binds to a free loopback port in the initialiser, so url() works at once. The thread accepts
    // one connection, completes the WebSocket handshake and hands the stream to the script.
    explicit ScriptedServer(Script script) : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this, script = std::move(script)] {
            try {
                websocket::stream<beast::tcp_stream> ws(acceptor_.accept());
                ws.accept();
                script(ws);
            } catch (const std::exception&) {
                // The client went away: the script ends there.
            }
        });
    }
    // Waits for the script to finish; a script that never returns would block here.
    ~ScriptedServer() { thread_.join(); }
    std::string url() const {
        return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/vps/terminal";
    }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

// Reads one whole message into a fresh buffer and returns it as a string; it throws once the
// connection is closed.
std::string readText(websocket::stream<beast::tcp_stream>& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
}

TEST(TerminalMessages, ResizeFirstThenEachReadAsItCameAndNothingOfTheEscapeRead) {
    std::promise<std::vector<std::string>> received;
    std::promise<void> firstKeystrokes;
    // Takes two messages, signals, then keeps reading until the client closes, so the list holds
    // everything the session sent.
    ScriptedServer server([&](auto& ws) {
        std::vector<std::string> messages;
        try {
            messages.push_back(readText(ws));
            messages.push_back(readText(ws));
            firstKeystrokes.set_value();
            for (;;) messages.push_back(readText(ws));
        } catch (const std::exception&) {
        }
        received.set_value(messages);
    });
    PtyConsole output(25, 81);
    int keyboard[2];
    ASSERT_EQ(::pipe2(keyboard, O_CLOEXEC), 0);
    Capture errors;
    // Input is a pipe, while output is the 25x81 pty, and the resize message carries the output
    // pty's size.
    RunningSession session(settingsFor(server.url(), {keyboard[0], output.slave(), errors.writeEnd()}));
    ASSERT_EQ(::write(keyboard[1], "ls -l", 5), 5);
    // Waits until the server holds the resize and the first keys, so ls -l and \r~. are read
    // separately.
    ASSERT_EQ(firstKeystrokes.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_EQ(::write(keyboard[1], "\r~.", 3), 3);
    auto end = session.end();
    ::close(keyboard[0]);
    ::close(keyboard[1]);
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, SessionEnd::UserDisconnected);
    // Only two messages arrive: the resize first, then ls -l as it was read. Nothing from the \r~.
    // read was sent.
    EXPECT_EQ(received.get_future().get(),
              (std::vector<std::string>{R"({"type":"resize","cols":81,"rows":25})", "ls -l"}));
    // The console's output processing turns the line feed into CR LF.
    EXPECT_TRUE(output.all().ends_with("\r\nConnection closed.\r\n")) << output.all();
}

TEST(TerminalMessages, ErrorNoticesGoToTheErrorStreamAndEverythingElseToTheConsole) {
    // One byte over the 64 KiB bound set in maxMessageBytes below.
    const std::string huge(64 * 1024 + 1, 'x');
    ScriptedServer server([&](auto& ws) {
        ws.text(true);
        ws.write(asio::buffer(std::string(R"({"error":"disk full"})")));
        // The server's text is shown harmless: no escape sequence, no line break.
        ws.write(asio::buffer(std::string(R"({"error":"\u001b[2Jgone\nnow"})")));
        // An error notice with empty text is not treated as a notice; it reaches the console as it
        // came.
        ws.write(asio::buffer(std::string(R"({"error":""})")));
        ws.binary(true);
        // Length 10 keeps the trailing zero byte, and the binary frame reaches the console byte
        // for byte.
        ws.write(asio::buffer(std::string("\x1b[1mbold\xff\x00", 10)));
        ws.text(true);
        ws.write(asio::buffer(std::string("after")));
        // Past the bound: the session ends rather than taking it in.
        ws.write(asio::buffer(huge));
        // Keeps the connection open until the client closes it.
        readText(ws);
    });
    Capture output, errors;
    // /dev/null as input leaves nothing to send.
    int noInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    auto settings = settingsFor(server.url(), {noInput, output.writeEnd(), errors.writeEnd()});
    settings.maxMessageBytes = 64 * 1024;
    RunningSession session(std::move(settings));
    auto end = session.end();
    ::close(noInput);
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, SessionEnd::ServerClosed);
    // Each notice is framed by CR LF, and control bytes in its text are shown as \x escapes, so
    // ESC becomes \x1b and the line feed \x0a.
    EXPECT_EQ(errors.text(), "\r\nError: disk full\r\n\r\nError: \\x1b[2Jgone\\x0anow\r\n");
    // Console text passes unchanged. The session adds CR LF before the size-limit line but ends it
    // with a bare LF, which no terminal converts here.
    EXPECT_EQ(output.text(), std::string(R"({"error":""})") + std::string("\x1b[1mbold\xff\x00", 10) +
                                 "after\r\nConnection closed (the server sent a message over the size limit).\n");
}

TEST(TerminalMessages, CloseSendsANormalClosure) {
    std::promise<websocket::close_reason> reason;
    std::promise<void> connected;
    ScriptedServer server([&](auto& ws) {
        connected.set_value();
        try {
            for (;;) readText(ws);
        } catch (const std::exception&) {
        }
        reason.set_value(ws.reason());
    });
    auto made = terminal::newTerminal(settingsFor(server.url(), {}));
    ASSERT_TRUE(made) << made.error().text();
    // Waits until the server has accepted, so close() acts on an open connection.
    connected.get_future().wait();
    (*made)->close();
    (*made)->close();  // a second call only finds the connection gone
    const auto got = reason.get_future().get();
    // close() sends the normal close code with no reason text.
    EXPECT_EQ(got.code, websocket::close_code::normal);
    EXPECT_EQ(got.reason, "");
}

// An idle session pings the server now and then, so a proxy that drops
// quiet connections keeps it; a ping is a control frame, so nothing of it
// reaches the shell.
TEST(TerminalMessages, IdleSessionPingsWithoutSendingAnything) {
    std::promise<void> pinged;
    std::promise<std::vector<std::string>> received;
    ScriptedServer server([&](auto& ws) {
        int pings = 0;
        // Counts ping frames, which never come back from readText. The third one fulfils the
        // promise, and since ++pings reaches 3 only once, it is set only once.
        ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping && ++pings == 3) pinged.set_value();
        });
        std::vector<std::string> messages;
        try {
            for (;;) messages.push_back(readText(ws));
        } catch (const std::exception&) {
        }
        received.set_value(messages);
    });
    // Input that never ends and output that is no terminal: no keystrokes,
    // no window size, only pings.
    int keyboard[2];
    ASSERT_EQ(::pipe2(keyboard, O_CLOEXEC), 0);
    Capture output, errors;
    auto settings = settingsFor(server.url(), {keyboard[0], output.writeEnd(), errors.writeEnd()});
    // 50ms makes three pings arrive quickly.
    settings.pingInterval = 50ms;
    RunningSession session(std::move(settings));
    EXPECT_EQ(pinged.get_future().wait_for(10s), std::future_status::ready);
    session.terminal->close();
    auto end = session.end();
    ::close(keyboard[0]);
    ::close(keyboard[1]);
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, SessionEnd::Stopped);
    // No data message reached the server, only pings.
    EXPECT_EQ(received.get_future().get(), std::vector<std::string>{});
}

// When the input ends, what was typed goes out, the server's answer is
// shown, and the session closes normally once the server is quiet: a late
// answer still arrives, a server that never stops talking is left after
// the limit.
TEST(TerminalMessages, EndOfInputClosesOnceTheServerIsQuiet) {
    const struct {
        const char* what;
        bool chatty;  // answers without end
    } cases[] = {{"a server that answers late", false}, {"a server that never goes quiet", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<websocket::close_reason> reason;
        std::promise<std::string> keys;
        // Reads the typed line and answers after 300ms. It then either writes a dot every 20ms or
        // waits for the client's close.
        ScriptedServer server([&](auto& ws) {
            keys.set_value(readText(ws));
            std::this_thread::sleep_for(300ms);
            ws.write(asio::buffer(std::string("answer\r\n")));
            try {
                // Talks until the client drops the connection, so it never
                // reads the client's close.
                for (; c.chatty; std::this_thread::sleep_for(20ms)) ws.write(asio::buffer(std::string(".")));
                for (;;) readText(ws);
            } catch (const std::exception&) {
            }
            reason.set_value(ws.reason());
        });
        int keyboard[2];
        ASSERT_EQ(::pipe2(keyboard, O_CLOEXEC), 0);
        // The write end is closed right after this, so the session reads ls\n and then end of
        // input.
        ASSERT_EQ(::write(keyboard[1], "ls\n", 3), 3);
        ::close(keyboard[1]);
        Capture output, errors;
        auto settings = settingsFor(server.url(), {keyboard[0], output.writeEnd(), errors.writeEnd()});
        // After input ends, the session waits for 1s of quiet from the server, but at most 3s. The
        // 300ms-late answer fits inside that wait, and the chatty server is left at the limit.
        settings.quietAfterInput = 1s;
        settings.waitAfterInput = 3s;
        RunningSession session(std::move(settings));
        auto end = session.end();
        ::close(keyboard[0]);
        ASSERT_TRUE(end) << end.error().text();
        EXPECT_EQ(*end, SessionEnd::InputEnded);
        EXPECT_EQ(keys.get_future().get(), "ls\n");
        const auto closed = reason.get_future().get();
        // Only the quiet server reads the close frame; the chatty one never reads, so its reason
        // is not checked.
        if (!c.chatty) {
            EXPECT_EQ(closed.code, websocket::close_code::normal);
        }
        const std::string shown = output.text();
        EXPECT_TRUE(shown.starts_with("answer\r\n")) << shown;
        // Output is a pipe, so the closing line keeps its bare LF.
        EXPECT_TRUE(shown.ends_with("\r\nConnection closed.\n")) << shown;
        EXPECT_EQ(errors.text(), "");
    }
}

}  // namespace
}  // namespace korvel::test

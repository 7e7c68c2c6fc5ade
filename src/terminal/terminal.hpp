// src/terminal/: the interactive WebSocket terminal of shell and console,
// the local console's raw mode and the escape sequence that ends a session.
#pragma once

#include <utility>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "net/dialer.hpp"
#include "terminal/console.hpp"

namespace korvel::terminal {

// Where a session reads keystrokes and writes what the server sends.
struct ConsoleStreams {
    ConsoleHandle input = 0;
    ConsoleHandle output = 1;
    ConsoleHandle error = 2;
};

struct TerminalSettings {
    // The complete ws:// or wss:// address, access token included.
    std::string url;
    std::string origin = KORVEL_WEB_ORIGIN;
    std::string userAgent;
    net::DialerSettings dialer;
    // Covers the whole dial: name lookup, connect, TLS and the upgrade.
    std::chrono::milliseconds handshakeTimeout{45000};
    // A larger message from the server ends the session rather than
    // growing the program without bound.
    std::size_t maxMessageBytes = std::size_t{4} * 1024 * 1024;
    // An idle session sends a ping this often, so a proxy that drops quiet
    // connections keeps it open.
    std::chrono::milliseconds pingInterval{30000};
    // When the input ends (a file or a pipe), the session closes once the
    // server has been quiet this long, and after the second limit at most.
    std::chrono::milliseconds quietAfterInput{1000};
    std::chrono::milliseconds waitAfterInput{5000};
    ConsoleStreams console;
    // Lines for --verbose; never carries the address (it holds the token).
    std::function<void(std::string_view)> debug;
};

enum class SessionEnd {
    ServerClosed,      // the server or the network ended it, or the server broke the protocol:
                       // "Connection closed." was printed, with the reason for a broken protocol
    InputEnded,        // the input ended and the server went quiet: "Connection closed." was printed
    UserDisconnected,  // "~." at the start of a line: "Connection closed." was printed
    Interrupted,       // an interrupt signal: "Disconnected." was printed
    Stopped,           // `close` from another thread; nothing printed
};

// One interactive session over a WebSocket: the server's output goes to the
// console, the keystrokes to the server, and the console is given back in
// the mode it was found in, whichever way the session ends.
class Terminal {
public:
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Takes over the console for the life of the session: raw mode when the
    // input is a terminal, the window size sent at the start and after every
    // change, keystrokes forwarded until "~." or the end of the input, the
    // server's output relayed until the connection ends, a ping when the
    // session is idle. At the end of the input the session closes once the
    // server has gone quiet. An interrupt signal closes the session. Fails only before the session starts,
    // with "failed to set raw mode: ...". Once it has returned, every way
    // the session ended has printed its own last line, and the process
    // should simply end with status 0.
    Result<SessionEnd> run();

    // Tells the server the console's window size; skipped when the output
    // is not a terminal or reports no size.
    void sendResize();

    // Ends the session from any thread: stops both loops, gives the console
    // back, sends a normal close to the server and drops the connection.
    // Safe to call more than once, before, during or after `run`.
    void close();

    struct Session;  // the connection and the state the loops share

private:
    explicit Terminal(std::unique_ptr<Session> session);
    std::unique_ptr<Session> session_;

    friend Result<std::unique_ptr<Terminal>> newTerminal(TerminalSettings settings);
};

// Connects; does not touch the console. Fails with "failed to connect to
// WebSocket: <reason>", followed by " (status: <code>)" when the server
// answered the upgrade request without upgrading.
Result<std::unique_ptr<Terminal>> newTerminal(TerminalSettings settings);

}  // namespace korvel::terminal

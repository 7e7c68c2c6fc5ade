/*
 * Runs an interactive terminal session over a WebSocket. newTerminal parses the ws or wss address,
 * connects and completes the handshake; run then puts the console in raw mode and drives three
 * threads. The calling thread runs the io_context, which alone owns the write queue, the timers
 * and the read loop. A writer thread reads keystrokes, filters the "~." escape and sends them as
 * text messages, waiting for each write. An optional watcher thread turns resize signals into
 * resize messages and an interrupt into close. Separate mutexes guard whether the connection takes
 * writes, the stop flag, the saved console mode and which way out claimed the end.
 */
#include "terminal/terminal.hpp"

#include <array>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "net/blocking.hpp"
#include "net/connection.hpp"
#include "net/url.hpp"
#include "terminal/escape_detector.hpp"
#include "terminal/notice.hpp"
#include "terminal/server_frames.hpp"

namespace korvel::terminal {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

using PlainSocket = websocket::stream<BoundedClose<net::PlainStream>>;
using SecureSocket = websocket::stream<BoundedClose<net::SecureStream>>;

// Size of one keyboard read; input longer than this goes out as several text messages.
constexpr std::size_t kInputBufferBytes = 1024;
constexpr std::string_view kConnectionClosed = "\r\nConnection closed.\n";
// Printed only when an interrupt ends the session; every other way out prints kConnectionClosed.
constexpr std::string_view kDisconnected = "\r\nDisconnected.\n";

// Shared by the handshake's own timeout and the connect stage's timedOut hook, so both stages
// report the same text.
std::string handshakeTimedOutText(std::chrono::milliseconds limit) {
    return "handshake timed out after " + durationText(limit);
}

// An end of stream from either the HTTP parser or the socket reads as the server closing during
// the handshake; any other code falls back to its own message.
std::string handshakeErrorText(const error_code& ec, std::chrono::milliseconds limit) {
    if (ec == websocket::error::upgrade_declined) return "the server did not upgrade the connection";
    if (ec == beast::error::timeout) return handshakeTimedOutText(limit);
    if (ec == beast::http::error::end_of_stream || ec == asio::error::eof) {
        return "the server closed the connection during the handshake";
    }
    return ec.message();
}

// The parse error without the address, which carries the access token.
Error urlError(const Error& parseError, std::string_view url) {
    const std::string prefix = "parse \"" + std::string(url) + "\": ";
    const std::string& text = parseError.text();
    return Error("malformed URL: " + (text.starts_with(prefix) ? text.substr(prefix.size()) : text));
}

}  // namespace

// Everything one session shares between the network thread, the writer thread, the watcher thread
// and callers of close; the threads hold references to it, so it must outlive run.
struct Terminal::Session {
    explicit Session(TerminalSettings s) : settings(std::move(s)) {}

    TerminalSettings settings;
    // Concurrency hint 1: the io_context is run by one thread at a time, either runNetwork inside
    // run or the fallback inside close.
    asio::io_context io{1};
    std::shared_ptr<ssl::context> tls;  // declared before the socket so it outlives it
    // newTerminal sets one alternative, plain or TLS, and withSocket dispatches on whichever it
    // is.
    std::variant<std::unique_ptr<PlainSocket>, std::unique_ptr<SecureSocket>> socket;
    // Holds one whole message at a time; readMessages consumes it after the message is shown.
    beast::flat_buffer readBuffer;

    // Serialises every write to the connection: nothing is queued once the
    // connection is finished, so no writer waits for a write that never runs.
    enum class Connection { Idle, Running, Finished };
    std::mutex mu;
    // Idle until run starts, Running while the network thread drives the connection, Finished once
    // the read loop ends or close ran before run; it never goes back.
    Connection connection = Connection::Idle;

    // The write queue and the timers belong to the network thread alone.
    struct Outgoing {
        enum class Kind { Text, Ping, Close };
        Kind kind = Kind::Text;
        std::string text;
        // Set by sendText, which blocks on its future; settled when the write completes or when
        // pump discards the queue during a close.
        std::shared_ptr<std::promise<Status>> written;  // null: nobody waits
    };
    std::deque<Outgoing> queue;
    // True while the front item is being written; pump starts nothing else until written clears
    // it, so Beast sees one write at a time.
    bool writing = false;
    // Set when a Close reaches the front of the queue; after that nothing else is written and
    // every later item fails.
    bool closing = false;
    bool finished = false;  // the read loop is over
    asio::steady_timer pingTimer{io};
    asio::steady_timer quietTimer{io};
    // Moved by every completed write and every message; the ping timer measures idleness from it.
    Clock::time_point lastTraffic;        // either way
    Clock::time_point lastServerMessage;  // from the server
    Clock::time_point inputEndedAt;       // set when the input ends

    // The stop signal, closed once; it also wakes the threads that wait.
    std::mutex doneMutex;
    // Once true it stays true. Input and events are stopped when it turns, or run never hands them
    // over if it turned first.
    bool done = false;
    std::unique_ptr<ConsoleInput> input;
    std::unique_ptr<ConsoleEvents> events;

    std::mutex modeMutex;
    // Empty when the input is not a terminal or once restored, so the console mode is put back at
    // most once.
    std::optional<SavedMode> oldState;

    // The first way out to claim the end prints the last line.
    std::mutex endMutex;
    // The first claimEnd wins; run returns it, or Stopped when nothing claimed it.
    std::optional<SessionEnd> end;

    // Fed by writeLoop and released by endInput, which runs on that same thread, so it needs no
    // lock.
    EscapeDetector escapeDetector;  // the write loop's alone

    template <typename Visitor>
    auto withSocket(Visitor&& visitor) {
        return std::visit([&](auto& socket) { return visitor(*socket); }, socket);
    }

    void debug(std::string_view line) const {
        if (settings.debug) settings.debug(line);
    }

    bool isDone() {
        std::lock_guard lock(doneMutex);
        return done;
    }

    // Idempotent; stopping input and events wakes the writer's read and the watcher's wait so both
    // threads return.
    void closeDone() {
        std::lock_guard lock(doneMutex);
        if (done) return;
        done = true;
        if (input) input->stop();
        if (events) events->stop();
    }

    // Reached from several threads and paths; the lock and the reset make every call after the
    // first do nothing. A failure to restore is only logged.
    void restore() {
        std::lock_guard lock(modeMutex);
        if (!oldState) return;
        if (auto restored = restoreMode(*oldState); !restored) debug("restoring the console: " + restored.error().text());
        oldState.reset();
    }

    bool claimEnd(SessionEnd why) {
        std::lock_guard lock(endMutex);
        if (end) return false;
        end = why;
        return true;
    }

    void print(std::string_view text) {
        // Console write errors are ignored.
        [[maybe_unused]] const auto ignored = writeConsole(settings.console.output, text);
    }

    // ---- the network thread ----

    void closeSocket() {
        // Closes the lowest layer, the TCP socket under any TLS, with no WebSocket close exchange;
        // reads and writes under way then complete with errors.
        withSocket([](auto& ws) { beast::close_socket(beast::get_lowest_layer(ws)); });
    }

    void settle(Outgoing& item, Status status) {
        // A null promise marks an item nobody waits on: resize, ping and close messages.
        if (item.written) item.written->set_value(std::move(status));
    }

    void stopTimers() {
        pingTimer.cancel();
        quietTimer.cancel();
    }

    // Ends the write under way and starts the next one.
    void written(Status status) {
        // A completed write, failed or not, counts as traffic and postpones the next ping.
        lastTraffic = Clock::now();
        settle(queue.front(), std::move(status));
        queue.pop_front();
        writing = false;
        pump();
    }

    void pump() {
        if (writing || queue.empty()) return;
        if (closing) {
            // Items queued behind a close are failed, not sent, so any sender blocked on them
            // stops waiting.
            for (auto& item : queue) settle(item, fail("the session is closing"));
            queue.clear();
            return;
        }
        writing = true;
        Outgoing& item = queue.front();
        switch (item.kind) {
            case Outgoing::Kind::Close:
                // Set before the close starts, so later pings and texts are refused while it runs.
                closing = true;
                stopTimers();
                withSocket([this](auto& ws) {
                    // The close's result is ignored: the socket is dropped either way, with
                    // BoundedClose limiting how long the server is awaited.
                    ws.async_close(websocket::close_code::normal, [this](error_code) {
                        closeSocket();
                        written({});
                    });
                });
                return;
            case Outgoing::Kind::Ping:
                withSocket([this](auto& ws) {
                    ws.async_ping({}, [this](error_code ec) { written(ec ? fail(ec.message()) : Status{}); });
                });
                return;
            case Outgoing::Kind::Text:
                // item refers to the deque's front, which push_back does not move and which
                // written pops only after this write ends, so the buffer stays valid throughout.
                withSocket([this, &item](auto& ws) {
                    // Every outgoing message is a text frame, keystrokes and resize JSON alike.
                    ws.text(true);
                    ws.async_write(asio::buffer(item.text), [this](error_code ec, std::size_t) {
                        written(ec ? fail(ec.message()) : Status{});
                    });
                });
                return;
        }
    }

    void startRead() {
        // The session itself is the reader: keepReading, message and ended below are its
        // callbacks.
        withSocket([this](auto& ws) { readMessages(ws, readBuffer, *this); });
    }

    // What readMessages asks of the session.
    bool keepReading() { return !isDone(); }

    void message(std::string_view bytes) {
        // Runs on the network thread; both time points feed the ping and quiet timers.
        lastServerMessage = lastTraffic = Clock::now();
        // Shown only while the session lasts: output that was on its way
        // when another way out claimed the end must not come after that
        // way's last line.
        std::lock_guard lock(endMutex);
        if (end) return;
        // A JSON object with a non-empty "error" goes to the error stream through terminalSafe;
        // any other message goes to the output as raw bytes.
        if (auto notice = errorNotice(bytes)) {
            [[maybe_unused]] const auto ignored =
                writeConsole(settings.console.error, "\r\nError: " + terminalSafe(*notice) + "\r\n");
        } else {
            print(bytes);
        }
    }

    // An empty code means keepReading said no because the session is done, so no last line is
    // printed here; a real error is told apart as a protocol violation or an ordinary end.
    void ended(const error_code& ec) {
        if (ec) {
            debug("connection ended: " + ec.message());
            const std::string reason = protocolErrorText(ec);
            serverEnded(reason.empty() ? std::string(kConnectionClosed)
                                       : "\r\nConnection closed (" + terminalSafe(reason) + ").\n");
        }
        finishConnection();
    }

    // Only the first way out prints. The console is restored before the last line is printed, and
    // closeDone wakes the writer and the watcher.
    void serverEnded(std::string_view lastLine) {
        if (!claimEnd(SessionEnd::ServerClosed)) return;
        restore();
        closeDone();
        print(lastLine);
    }

    // The read loop is over: nothing more may be queued, and what is queued
    // fails at once unless a close is under way, which drops the connection
    // itself when it is done.
    void finishConnection() {
        // finished lets ping and quiet handlers return at once, even when their completion was
        // already queued as a success before cancel ran.
        finished = true;
        stopTimers();
        std::lock_guard lock(mu);
        connection = Connection::Finished;
        // With a close under way, the Close item's handler closes the socket itself once the close
        // exchange ends.
        if (!closing) closeSocket();
    }

    // A proxy between korvel and the service drops a connection that
    // carried nothing for a while; a ping now and then keeps an idle
    // session open without a byte reaching the remote shell.
    void armPing() {
        // The deadline counts from the last traffic, so a busy session never pings; with a 30 s
        // interval and traffic at t=10 s the timer fires at t=40 s.
        pingTimer.expires_at(lastTraffic + settings.pingInterval);
        pingTimer.async_wait([this](error_code ec) {
            if (ec || finished || closing) return;
            // Traffic after arming moved the deadline; in that case the timer just rearms for the
            // new one.
            if (Clock::now() >= lastTraffic + settings.pingInterval) {
                // Reset when the ping is queued, so the rearm below waits a full interval instead
                // of firing again at once.
                lastTraffic = Clock::now();
                queue.push_back({Outgoing::Kind::Ping, {}, nullptr});
                pump();
            }
            armPing();
        });
    }

    // Once the input has ended, the server's answer to the last of it is
    // awaited until the server has been quiet for a while, never longer
    // than the limit.
    Clock::time_point quietAt() const {
        // Whichever comes first: the quiet period after the later of input end and last message,
        // or the hard limit after input end. With quiet 1 s and limit 5 s, input ending at t=0 and
        // a message at t=2 s give min(3 s, 5 s) = 3 s; a message every 0.5 s lets the 5 s limit
        // win.
        return std::min(std::max(inputEndedAt, lastServerMessage) + settings.quietAfterInput,
                        inputEndedAt + settings.waitAfterInput);
    }

    void inputEnded() {
        // Nothing to wait for once the connection has ended or a close has started.
        if (finished || closing) return;
        inputEndedAt = Clock::now();
        armQuiet();
    }

    void armQuiet() {
        quietTimer.expires_at(quietAt());
        quietTimer.async_wait([this](error_code ec) {
            if (ec || finished || closing) return;
            // A message that arrived after arming moved quietAt later, so the timer waits again.
            if (Clock::now() < quietAt()) {
                armQuiet();
                return;
            }
            // Another way out already ended the session and printed its line.
            if (!claimEnd(SessionEnd::InputEnded)) return;
            restore();
            closeDone();
            print(kConnectionClosed);
            // The close goes through the queue, so it follows any keystrokes already queued.
            queue.push_back({Outgoing::Kind::Close, {}, nullptr});
            pump();
        });
    }

    // Runs the io_context until it has no work left. A handler that throws ends the session as a
    // closed connection, and the loop runs again so the remaining handlers still complete.
    void runNetwork() {
        for (;;) {
            try {
                io.restart();
                io.run();
                return;
            } catch (const std::exception& e) {
                debug(std::string("network: ") + e.what());
                serverEnded(kConnectionClosed);
                finishConnection();
            }
        }
    }

    // ---- any thread ----

    // Queues one message; false when the connection is already finished.
    bool enqueue(Outgoing item) {
        // Checked and posted under mu, so an item is either refused or posted before the
        // connection is marked Finished.
        std::lock_guard lock(mu);
        if (connection == Connection::Finished) return false;
        // The queue is touched only on the network thread, so the item is moved there by post.
        asio::post(io, [this, item = std::move(item)]() mutable {
            queue.push_back(std::move(item));
            pump();
        });
        return true;
    }

    // Blocks the caller until the network thread has written the text or failed to; a call from
    // the network thread itself would wait forever.
    Status sendText(std::string text) {
        auto written = std::make_shared<std::promise<Status>>();
        auto result = written->get_future();
        if (!enqueue({Outgoing::Kind::Text, std::move(text), std::move(written)})) return fail("the session is closed");
        return result.get();
    }

    // Ends the connection without a close message, as ending the process would.
    void dropConnection() {
        // Posted only while Running: before run nothing drives io, and once Finished the socket is
        // already closed or closing.
        std::lock_guard lock(mu);
        if (connection == Connection::Running) asio::post(io, [this] { closeSocket(); });
    }

    // The input is over: what the user typed last goes out, then the session
    // waits for the server to go quiet and closes.
    void endInput() {
        // A "~" held at line start is sent on its own now that no byte can follow it; if that send
        // fails, the quiet wait is skipped.
        if (auto held = escapeDetector.release(); !held.empty()) {
            if (auto sent = sendText(std::move(held)); !sent) return;
        }
        std::lock_guard lock(mu);
        if (connection == Connection::Running) asio::post(io, [this] { inputEnded(); });
    }

    void writeLoop() {
        std::array<char, kInputBufferBytes> buffer;
        for (;;) {
            // Checked before each read, so a stop between reads ends the loop without reading.
            if (isDone()) return;
            auto got = input->read(buffer);
            if (!got) debug("keyboard: " + got.error().text());
            // A read error is logged and then treated like the end of the input.
            if (!got || *got == 0) {
                // A read that returns nothing after the stop signal is no end of the input.
                if (!isDone()) endInput();
                return;
            }
            auto keys = escapeDetector.feed(std::string_view(buffer.data(), *got));
            // The connection is then dropped with no close message; the read error that follows
            // finds the end already claimed and prints nothing.
            if (keys.disconnect) {
                if (claimEnd(SessionEnd::UserDisconnected)) {
                    restore();
                    print(kConnectionClosed);
                }
                // Dropped even when another way out claimed the end first.
                dropConnection();
                return;
            }
            // Empty when the detector held back the whole read, as with a single "~" at line
            // start.
            if (keys.send.empty()) continue;
            if (auto sent = sendText(std::move(keys.send)); !sent) {
                debug("sending keystrokes: " + sent.error().text());
                // The writer stops without claiming an end.
                return;
            }
        }
    }
};

Terminal::Terminal(std::unique_ptr<Session> session) : session_(std::move(session)) {}

Terminal::~Terminal() = default;

// Sends the console's size as a resize message, skipped when the output is not a terminal or
// reports no size; an 80x24 window gives {"type":"resize","cols":80,"rows":24}, with the key order
// kept by ordered_json.
void Terminal::sendResize() {
    Session& s = *session_;
    if (!isTerminal(s.settings.console.output)) return;
    const auto size = windowSize(s.settings.console.output);
    if (!size) return;
    const nlohmann::ordered_json message = {{"type", "resize"}, {"cols", size->columns}, {"rows", size->rows}};
    // The result of enqueue is dropped, so a resize after the connection finished is lost.
    s.enqueue({Session::Outgoing::Kind::Text, message.dump(), nullptr});
}

// Callable from any thread, during run or before it.
void Terminal::close() {
    Session& s = *session_;
    // Claims Stopped only if nothing has ended the session yet; the watcher claims Interrupted
    // before it calls close.
    s.claimEnd(SessionEnd::Stopped);
    s.closeDone();
    s.restore();
    std::unique_lock lock(s.mu);
    if (s.connection == Session::Connection::Finished) return;
    // While run drives the connection, a close message is queued, and the network thread sends it
    // after any queued keystrokes.
    if (s.connection == Session::Connection::Running) {
        lock.unlock();
        s.enqueue({Session::Outgoing::Kind::Close, {}, nullptr});
        return;
    }
    // Never ran: nobody else drives the connection, so this thread does.
    s.connection = Session::Connection::Finished;
    lock.unlock();
    // This thread runs io until the Close item completes and the socket is closed.
    asio::post(s.io, [&s] {
        s.queue.push_back({Session::Outgoing::Kind::Close, {}, nullptr});
        s.pump();
    });
    try {
        s.io.restart();
        s.io.run();
    } catch (const std::exception& e) {
        s.debug(std::string("closing: ") + e.what());
        s.closeSocket();
    }
}

Result<SessionEnd> Terminal::run() {
    Session& s = *session_;
    const ConsoleStreams& console = s.settings.console;
    {
        std::lock_guard lock(s.mu);
        // A second run, or one after close, returns at once.
        if (s.connection != Session::Connection::Idle) return SessionEnd::Stopped;
    }
    if (isTerminal(console.input)) {
        auto saved = enterRawMode(console.input);
        if (!saved) return failWrap("failed to set raw mode", saved.error());
        std::lock_guard lock(s.modeMutex);
        s.oldState = std::move(*saved);
    }
    auto input = ConsoleInput::open(console.input);
    if (!input) {
        // Raw mode is undone before each early return.
        s.restore();
        return failWrap("console input", input.error());
    }
    auto events = ConsoleEvents::watch();
    // Without signal events the session still runs, only with no resize or interrupt handling.
    if (!events) s.debug("console signals: " + events.error().text());
    {
        std::lock_guard lock(s.doneMutex);
        // close ran meanwhile and could not stop input it never saw, so run returns before
        // starting any thread.
        if (s.done) {
            s.restore();
            return SessionEnd::Stopped;
        }
        s.input = std::move(*input);
        if (events) s.events = std::move(*events);
    }
    {
        std::lock_guard lock(s.mu);
        s.connection = Session::Connection::Running;
    }

    // Posted before the read loop and the ping timer start, so the initial size is the first
    // message queued.
    sendResize();
    std::thread writer([&s] { s.writeLoop(); });
    std::thread watcher;
    if (s.events) {
        // Loops until the events are stopped. An interrupt ends the session through close, which
        // queues a close message, and prints the disconnect line after it.
        watcher = std::thread([this, &s] {
            while (const auto event = s.events->wait()) {
                if (*event == ConsoleEvent::Resize) {
                    sendResize();
                    continue;
                }
                if (s.claimEnd(SessionEnd::Interrupted)) {
                    close();
                    s.print(kDisconnected);
                }
                return;
            }
        });
    }

    // lastTraffic starts now, so the first ping comes one interval after the session begins.
    asio::post(s.io, [&s] {
        s.lastTraffic = Clock::now();
        s.armPing();
        s.startRead();
    });
    // Returns once the read loop has ended and every remaining handler has run.
    s.runNetwork();

    // Wakes the writer and the watcher, which may still be blocked, so the joins below return.
    s.closeDone();
    s.restore();
    writer.join();
    if (watcher.joinable()) watcher.join();
    {
        std::lock_guard lock(s.doneMutex);
        // Reset under doneMutex because closeDone reaches events under that lock; destroying the
        // watcher puts back the earlier SIGINT and SIGWINCH handlers.
        s.events.reset();
    }
    std::lock_guard lock(s.endMutex);
    return s.end.value_or(SessionEnd::Stopped);
}

// Connects and completes the handshake synchronously on the session's own io_context, within
// handshakeTimeout overall; each failure is wrapped as failed to connect to WebSocket.
Result<std::unique_ptr<Terminal>> newTerminal(TerminalSettings settings) {
    auto failure = [](const Error& cause) { return failWrap("failed to connect to WebSocket", cause); };
    auto url = net::parseURL(settings.url);
    if (!url) return failure(urlError(url.error(), settings.url));
    if (url->scheme != "ws" && url->scheme != "wss") {
        return failure(Error("unsupported scheme \"" + url->scheme + "\": the address must begin with ws:// or wss://"));
    }

    auto session = std::make_unique<Terminal::Session>(std::move(settings));
    Terminal::Session& s = *session;
    const auto limit = s.settings.handshakeTimeout;
    // One deadline covers the TCP or TLS connect and the HTTP upgrade together; the handshake gets
    // whatever time remains.
    const auto deadline = Clock::now() + limit;
    try {
        net::ConnectSettings connect;
        connect.dialer = s.settings.dialer;
        connect.timedOut = [limit](std::string_view) { return handshakeTimedOutText(limit); };
        auto connection = net::connectURL(s.io, *url, connect, deadline);
        if (!connection) return failure(connection.error());
        s.tls = std::move(connection->tls);
        // Wraps whichever stream connectURL produced in BoundedClose and a WebSocket, choosing the
        // variant's alternative by its type.
        std::visit(
            [&s](auto& stream) {
                using Stream = std::remove_reference_t<decltype(*stream)>;
                using Socket = websocket::stream<BoundedClose<Stream>>;
                s.socket = std::make_unique<Socket>(std::move(*stream));
            },
            connection->stream);

        websocket::response_type response;
        // Zero until an answer arrives: the status is reported only when the
        // server did answer.
        response.result(0u);
        const auto ec = s.withSocket([&](auto& ws) {
            websocket::stream_base::timeout timeouts{};
            timeouts.handshake_timeout =
                std::max<Clock::duration>(Clock::duration::zero(), deadline - Clock::now());
            // No idle timeout and no Beast pings: the session's own ping timer keeps the
            // connection alive.
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;
            ws.set_option(timeouts);
            ws.set_option(websocket::stream_base::decorator([&s](websocket::request_type& request) {
                request.set(beast::http::field::origin, s.settings.origin);
                request.set(beast::http::field::user_agent, s.settings.userAgent);
            }));
            // A longer message fails the read with message_too_big, which protocolErrorText
            // reports.
            ws.read_message_max(s.settings.maxMessageBytes);
            return net::runOperation(s.io, [&](auto handler) {
                ws.async_handshake(response, url->hostHeader(), url->target, std::move(handler));
            });
        });
        if (ec) {
            Error cause(handshakeErrorText(ec, limit));
            if (response.result_int() != 0) {
                return failure(Error(cause.text() + " (status: " + std::to_string(response.result_int()) + ")"));
            }
            return failure(cause);
        }
        s.withSocket([](auto& ws) {
            websocket::stream_base::timeout timeouts{};
            // After the handshake, Beast applies this timeout to its close exchange, which is set
            // here to kCloseWait.
            timeouts.handshake_timeout = kCloseWait;
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;
            ws.set_option(timeouts);
        });
    } catch (const std::exception& e) {
        return failure(Error(e.what()));
    }
    return std::unique_ptr<Terminal>(new Terminal(std::move(session)));
}

}  // namespace korvel::terminal

#pragma once

#include <utility>
#include <limits>
#include <memory>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "common/text.hpp"
#include "message.hpp"
#include "service.hpp"
#include "shell_access.hpp"

namespace korvel::sandbox {

// What a client may send: keystrokes come a read at a time, at most 1 KiB.
inline constexpr std::size_t kTerminalMessageLimit = 64 << 10;

// A resize message, {"type":"resize","cols":C,"rows":R}; anything else is keystrokes.
inline bool applyResize(PtyShell& shell, std::string_view message) {
    if (message.empty() || message.front() != '{') return false;
    const Json value = Json::parse(message, nullptr, false);
    if (!value.is_object() || value.value("type", Json()) != "resize") return false;
    const auto cols = value.find("cols");
    const auto rows = value.find("rows");
    if (cols == value.end() || rows == value.end() || !cols->is_number_integer() || !rows->is_number_integer()) {
        return false;
    }
    auto clamp = [](std::int64_t n) { return static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(n, 1), 1000)); };
    shell.resize(clamp(cols->get<std::int64_t>()), clamp(rows->get<std::int64_t>()));
    return true;
}

// One terminal connection: upgrades `stream`, then relays between the
// WebSocket and a shell in a pseudo-terminal until either side ends. A
// shell-mode shell outlives the connection, to be taken up by the next one.
template <class Stream>
boost::asio::awaitable<void> serveTerminal(Stream stream, boost::beast::http::request<boost::beast::http::string_body> upgrade,
                                           Service& service, TerminalRequest admitted) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace websocket = beast::websocket;
    beast::error_code ec;
    auto await = [&ec] { return asio::redirect_error(asio::use_awaitable, ec); };
    const auto executor = co_await asio::this_coro::executor;

    std::shared_ptr<PtyShell> shell;
    if (admitted.kind == PtyShell::Kind::Shell) {
        auto found = service.terminals.find(admitted.vpsId);
        if (found != service.terminals.end() && found->second->alive()) shell = found->second;
    }
    if (!shell) {
        auto directory = service.scratch->directoryFor(admitted.vpsId);
        if (!directory) co_return;
        auto spawned = PtyShell::spawn(executor, admitted.kind, *directory, admitted.hostname);
        if (!spawned) co_return;
        shell = *spawned;
        if (admitted.kind == PtyShell::Kind::Shell) service.terminals[admitted.vpsId] = shell;
    }

    websocket::stream<Stream> ws(std::move(stream));
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "korvel-sandbox"); }));
    ws.read_message_max(kTerminalMessageLimit);
    co_await ws.async_accept(upgrade, await());
    if (ec) co_return;

    // One connection per shell: a new one (the client always forces) pushes
    // off the old.
    const bool persistent = admitted.kind == PtyShell::Kind::Shell;
    auto generation = std::make_shared<int>(0);
    if (persistent) {
        if (auto previous = service.attached.find(admitted.vpsId); previous != service.attached.end()) {
            previous->second();
        }
        service.attached[admitted.vpsId] = [&ws, generation] {
            ++*generation;
            beast::error_code ignored;
            beast::get_lowest_layer(ws).socket().close(ignored);
        };
    }

    struct Relay {
        bool stopping = false;
        bool finished = false;
    } relay;
    asio::steady_timer finished(executor, asio::steady_timer::time_point::max());
    // Shell to client: everything the shell writes, as it comes.
    asio::co_spawn(
        executor,
        [&]() -> asio::awaitable<void> {
            beast::error_code readError;
            char buffer[4096];
            while (!relay.stopping) {
                const std::size_t got = co_await shell->terminal().async_read_some(
                    asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, readError));
                if (readError) break;
                const std::string_view chunk(buffer, got);
                // Text when it is valid UTF-8; a chunk that cuts a character
                // in two goes as binary, which the client treats the same.
                ws.text(isValidUTF8(chunk));
                beast::error_code writeError;
                co_await ws.async_write(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, writeError));
                if (writeError) co_return;
            }
            // The shell ended (exit): the session ends with it.
            if (!relay.stopping) {
                beast::error_code ignored;
                co_await ws.async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ignored));
            }
        },
        [&](std::exception_ptr) {
            relay.finished = true;
            finished.cancel();
        });

    // Client to shell: keystrokes and resize messages.
    beast::flat_buffer incoming;
    for (;;) {
        co_await ws.async_read(incoming, await());
        if (ec) break;
        const auto data = incoming.cdata();
        const std::string_view message(static_cast<const char*>(data.data()), data.size());
        if (!applyResize(*shell, message)) {
            co_await asio::async_write(shell->terminal(), asio::buffer(message), await());
            if (ec) break;
        }
        incoming.consume(incoming.size());
    }
    relay.stopping = true;
    shell->terminal().cancel(ec);
    {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }
    while (!relay.finished) co_await finished.async_wait(await());

    if (persistent && *generation == 0) service.attached.erase(admitted.vpsId);
    if (persistent && !shell->alive()) {
        if (auto found = service.terminals.find(admitted.vpsId); found != service.terminals.end() && found->second == shell) {
            service.terminals.erase(found);
        }
    }
}

}  // namespace korvel::sandbox

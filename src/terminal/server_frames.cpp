/*
 * Turns a Beast WebSocket error code into a sentence about what the server sent, when the code is
 * one of the protocol violations in a fixed table. Any other code gives an empty string, which
 * callers read as an ordinary end of the connection.
 */
#include "terminal/server_frames.hpp"

#include <boost/beast/websocket/error.hpp>

namespace korvel::terminal {

std::string protocolErrorText(const boost::system::error_code& ec) {
    using boost::beast::websocket::error;
    static constexpr struct {
        error code;
        const char* what;
    } kBroken[] = {
        {error::bad_opcode, "a frame of unknown type"},
        {error::bad_data_frame, "a new message inside a fragmented one"},
        {error::bad_continuation, "a continuation with no message to continue"},
        {error::bad_reserved_bits, "a frame with reserved bits set"},
        {error::bad_control_fragment, "a fragmented control frame"},
        {error::bad_control_size, "a control frame longer than 125 bytes"},
        {error::bad_unmasked_frame, "an unmasked frame"},
        {error::bad_masked_frame, "a masked frame"},
        {error::bad_size, "a frame length in a longer form than it needs"},
        {error::bad_frame_payload, "text that is not UTF-8"},
        {error::bad_close_code, "an invalid close code"},
        {error::bad_close_size, "a close frame of invalid size"},
        {error::bad_close_payload, "a close reason that is not UTF-8"},
        {error::message_too_big, "a message over the size limit"},
    };
    for (const auto& broken : kBroken) {
        // Codes compare by category and value, so only Beast's own websocket errors match; for
        // example error::message_too_big gives "the server sent a message over the size limit".
        if (ec == broken.code) return std::string("the server sent ") + broken.what;
    }
    // Empty for everything else: a close from the server, the end of the stream, a failed network.
    return {};
}

}  // namespace korvel::terminal

#pragma once

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "common/error.hpp"

namespace korvel::net {

// The client context shared by every TLS connection: TLS 1.2 or newer, peer
// verification on. Built on first use (never at start-up) and rebuilt only
// when the root locations change.
Result<std::shared_ptr<boost::asio::ssl::context>> clientTLSContext();

// Sets SNI (for names, not IP literals) and host-name verification on one
// connection about to handshake with `host`.
Status prepareTLSConnection(SSL* ssl, const std::string& host);

// The text of a failed handshake: the verification result when the
// certificate was refused ("certificate verify failed: Hostname mismatch").
std::string handshakeErrorText(SSL* ssl, const boost::system::error_code& ec);

}  // namespace korvel::net

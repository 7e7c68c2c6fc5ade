#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <utility>
#include <boost/asio/ssl/context.hpp>

#include "common/error.hpp"

namespace korvel::net {

// Where the trusted roots come from: SSL_CERT_FILE and SSL_CERT_DIR when
// set, else the first CA bundle found at the usual places of the common
// distributions, plus the directory /etc/ssl/certs. OpenSSL's compiled-in
// default paths are never used: the executable is linked statically and they
// would be the build machine's.
struct TrustedRoots {
    std::string file;               // empty when no bundle was found
    std::vector<std::string> dirs;  // hashed certificate directories
};
TrustedRoots findTrustedRoots();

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

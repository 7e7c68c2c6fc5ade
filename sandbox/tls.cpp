#include "tls.hpp"

namespace korvel::sandbox {

namespace ssl = boost::asio::ssl;

Result<std::unique_ptr<ssl::context>> makeTLSContext(const std::string& certFile, const std::string& keyFile) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    // Clients may resume and send their first request with the handshake;
    // OpenSSL's replay protection (its session cache) stays on.
    SSL_CTX_set_max_early_data(context->native_handle(), 16 * 1024);
    boost::system::error_code ec;
    context->use_certificate_chain_file(certFile, ec);
    if (ec) return fail("cannot load TLS certificate " + certFile + ": " + ec.message());
    context->use_private_key_file(keyFile, ssl::context::pem, ec);
    if (ec) return fail("cannot load TLS key " + keyFile + ": " + ec.message());
    return context;
}

}  // namespace korvel::sandbox

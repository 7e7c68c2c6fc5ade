#pragma once

#include <utility>

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "common/error.hpp"

namespace korvel::sandbox {

// A server context with the certificate chain and key from PEM files,
// TLS 1.2 or newer.
Result<std::unique_ptr<boost::asio::ssl::context>> makeTLSContext(const std::string& certFile,
                                                                   const std::string& keyFile);

}  // namespace korvel::sandbox

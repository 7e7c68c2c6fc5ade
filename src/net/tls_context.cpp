#include "net/tls_context.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>
#include <sys/stat.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>

#include "net/tls_sessions.hpp"

namespace korvel::net {
namespace {

constexpr const char* kBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                // Debian, Ubuntu, Gentoo, Arch
    "/etc/pki/tls/certs/ca-bundle.crt",                  // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",                            // openSUSE
    "/etc/pki/tls/cacert.pem",                           // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", // CentOS, RHEL 7
    "/etc/ssl/cert.pem",                                 // Alpine, macOS
};
constexpr const char* kCertDirectory = "/etc/ssl/certs";

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string openSSLErrorText() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

// Where the trusted roots come from: SSL_CERT_FILE and SSL_CERT_DIR when
// set, else the first CA bundle found at the usual places of the common
// distributions, plus the directory /etc/ssl/certs. OpenSSL's compiled-in
// default paths are never used: the executable is linked statically and they
// would be the build machine's.
struct TrustedRoots {
    std::string file;               // empty when no bundle was found
    std::vector<std::string> dirs;  // hashed certificate directories
};

struct CachedContext {
    std::mutex mutex;
    std::string key;
    std::shared_ptr<boost::asio::ssl::context> context;
};

Result<std::shared_ptr<boost::asio::ssl::context>> buildContext(const TrustedRoots& roots) {
    auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    SSL_CTX* ctx = context->native_handle();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
        return fail("TLS setup: " + openSSLErrorText());
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    enableSessionKeeping(ctx);
    // A bundle or directory that fails to load leaves fewer roots; the
    // handshake then reports the certificate it could not verify.
    if (!roots.file.empty()) SSL_CTX_load_verify_locations(ctx, roots.file.c_str(), nullptr);
    for (const auto& dir : roots.dirs) SSL_CTX_load_verify_locations(ctx, nullptr, dir.c_str());
    ERR_clear_error();
    return context;
}

TrustedRoots findTrustedRoots() {
    TrustedRoots roots;
    if (auto file = environment("SSL_CERT_FILE"); !file.empty()) {
        roots.file = file;
    } else {
        for (const char* bundle : kBundles) {
            if (isRegularFile(bundle)) {
                roots.file = bundle;
                break;
            }
        }
    }
    if (auto dirs = environment("SSL_CERT_DIR"); !dirs.empty()) {
        roots.dirs = splitList(dirs);
    } else if (isDirectory(kCertDirectory)) {
        roots.dirs.push_back(kCertDirectory);
    }
    return roots;
}

}  // namespace

Result<std::shared_ptr<boost::asio::ssl::context>> clientTLSContext() {
    static CachedContext cache;  // constant-initialised parts only; filled on first use
    const TrustedRoots roots = findTrustedRoots();
    std::string key = roots.file;
    for (const auto& dir : roots.dirs) key.append("\n").append(dir);
    std::lock_guard lock(cache.mutex);
    if (cache.context && cache.key == key) return cache.context;
    try {
        auto built = buildContext(roots);
        if (!built) return built;
        cache.key = std::move(key);
        cache.context = *built;
        return cache.context;
    } catch (const std::exception& e) {
        return fail(std::string("TLS setup: ") + e.what());
    }
}

Status prepareTLSConnection(SSL* ssl, const std::string& host) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(host, ec);
    if (!ec) {
        // Certificates name IP addresses in their own field, and SNI may not
        // carry an address at all.
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, address.to_string().c_str()) != 1) {
            return fail("TLS setup: " + openSSLErrorText());
        }
        return {};
    }
    if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1 || SSL_set1_host(ssl, host.c_str()) != 1) {
        return fail("TLS setup: " + openSSLErrorText());
    }
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return {};
}

std::string handshakeErrorText(SSL* ssl, const boost::system::error_code& ec) {
    const long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
        return std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
    }
    std::string text = ec.message();
    return text;
}

}  // namespace korvel::net

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/ssl.h>

#include "common/error.hpp"

namespace korvel::net {

struct SessionFree {
    void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};
using SessionPtr = std::unique_ptr<SSL_SESSION, SessionFree>;

// TLS sessions kept between runs, so the next command resumes instead of
// doing a full handshake: every ticket a server issues, per origin
// ("host:port"), until the lifetime the server gave it ends. A TLS 1.3
// ticket is good for one connection, so each connection takes a ticket of
// its own out of the store; connections running side by side share one
// store. A file that cannot be read or decoded, or that others may read or
// write, is ignored (and replaced when the store is written); a failed write
// only costs the next run a full handshake. The file's directory is not
// made: without it, nothing is kept.
class TLSSessionStore {
public:
    explicit TLSSessionStore(std::string file);
    ~TLSSessionStore();
    TLSSessionStore(const TLSSessionStore&) = delete;
    TLSSessionStore& operator=(const TLSSessionStore&) = delete;

    // The newest live session for `origin`, removed from the store; null
    // when there is none.
    SessionPtr take(const std::string& origin);
    // A session the server just issued on a connection to `origin`.
    void keep(const std::string& origin, SSL_SESSION* session);
    // A full handshake with `origin` showed this leaf certificate: sessions
    // made under another certificate are dropped.
    void certificateSeen(const std::string& origin, const std::string& certificateDigest);

private:
    struct Entry {
        std::string origin;
        std::int64_t expires = 0;  // seconds since the epoch
        std::string certificate;   // SHA-256 of the leaf, hex
        std::string session;       // DER, hex
    };

    void loadOnce();
    void save();

    std::mutex mutex_;
    std::string file_;
    bool loaded_ = false;
    bool dirty_ = false;
    std::vector<Entry> entries_;  // newest first
};

// What the new-session callback needs to find the store a connection's
// tickets go to. Lives as long as the connection's SSL handle.
struct SessionTag {
    std::shared_ptr<TLSSessionStore> store;
    std::string origin;
};

// Makes every TLS client context hand new sessions to the store tagged on
// the connection they arrived on (connections without a tag keep nothing).
void enableSessionKeeping(SSL_CTX* ctx);
void tagConnection(SSL* ssl, SessionTag* tag);

// SHA-256 of a certificate's DER, hex; empty without one.
std::string certificateDigest(const X509* certificate);

}  // namespace korvel::net

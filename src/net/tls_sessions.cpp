/*
 * Keeps TLS client sessions in a JSON file so that later runs can resume instead of doing a full
 * handshake. enableSessionKeeping installs onNewSession on a context, and tagConnection attaches a
 * SessionTag to each connection, so every session a server issues reaches TLSSessionStore::keep.
 * keep stores the session as DER in hex, with its expiry and the leaf certificate's digest. take
 * removes the newest live entry for an origin, and certificateSeen drops entries made under
 * another certificate. All three load the file lazily under the mutex, and the destructor writes
 * the file back once if anything changed.
 */
#include "net/tls_sessions.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <exception>
#include <optional>
#include <utility>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "common/json_decode.hpp"
#include "common/json_fields.hpp"
#include "common/json_text.hpp"
#include "common/private_file.hpp"
#include "common/text.hpp"

namespace korvel::net {
namespace {

// Enough for the connections one command opens side by side, twice over;
// a server issues two tickets per connection.
constexpr std::size_t kSessionsPerOrigin = 8;
// Cap across all origins; loadOnce stops reading at it and keep cuts the oldest entries beyond it.
constexpr std::size_t kStoredSessions = 64;
// TLS 1.3 never lets a ticket live longer than a week.
constexpr std::int64_t kLongestLifetime = std::int64_t{7} * 24 * 3600;
// Sessions take a few hundred bytes each in hex; far more than the limit of
// stored sessions needs.
constexpr std::size_t kMaxFileBytes = std::size_t{1024} * 1024;

// The on-file form of an entry; fields() names the JSON keys that decodeRecord reads and toJSON
// writes.
struct StoredEntry {
    std::string origin;
    std::int64_t expires = 0;
    std::string certificate;
    std::string session;

    bool operator==(const StoredEntry&) const = default;
    static constexpr auto fields() {
        return std::tuple{field("origin", &StoredEntry::origin), field("expires", &StoredEntry::expires),
                          field("certificate", &StoredEntry::certificate), field("session", &StoredEntry::session)};
    }
};

struct StoredSessions {
    std::vector<StoredEntry> sessions;

    static constexpr auto fields() { return std::tuple{field("sessions", &StoredSessions::sessions)}; }
};

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Only lower-case hex digits are accepted; an odd length or any other byte gives nullopt rather
// than a partial result, e.g. "0a" is byte 10 and "0A" fails.
std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// d2i_SSL_SESSION returns null on malformed DER, so a damaged entry yields a null pointer as well.
SessionPtr decodeSession(std::string_view hex) {
    const auto der = fromHex(hex);
    if (!der) return nullptr;
    const auto* at = reinterpret_cast<const unsigned char*>(der->data());
    return SessionPtr(d2i_SSL_SESSION(nullptr, &at, static_cast<long>(der->size())));
}

// When the server stops honouring the session: the lifetime it gave, and
// never past a week.
std::int64_t expiryOf(const SSL_SESSION* session) {
    // Example: issued at 1000 with a timeout of 7200 and a ticket hint of 3600 expires at 4600. A
    // hint of 0 leaves the timeout in force, and a negative lifetime clamps to 0, so expiry equals
    // issue time and keep rejects it.
    const std::int64_t issued = static_cast<std::int64_t>(SSL_SESSION_get_time(session));
    std::int64_t lifetime = static_cast<std::int64_t>(SSL_SESSION_get_timeout(session));
    if (SSL_SESSION_has_ticket(session) == 1) {
        const auto hint = static_cast<std::int64_t>(SSL_SESSION_get_ticket_lifetime_hint(session));
        if (hint > 0) lifetime = std::min(lifetime, hint);
    }
    return issued + std::clamp<std::int64_t>(lifetime, 0, kLongestLifetime);
}

int sessionTagIndex() {
    // The static local allocates the ex-data slot once per process, so tagging and the callback
    // always use the same index.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int onNewSession(SSL* ssl, SSL_SESSION* session) {
    // Connections never tagged have no SessionTag here, so their sessions are dropped.
    if (auto* tag = static_cast<SessionTag*>(SSL_get_ex_data(ssl, sessionTagIndex())); tag != nullptr) {
        tag->store->keep(tag->origin, session);
    }
    return 0;  // the store keeps its own copy (DER), not this reference
}

}  // namespace

TLSSessionStore::TLSSessionStore(std::string file) : file_(std::move(file)) {}

// Written once, when the command's last connection is done with the store:
// a write per ticket would put a file replacement on the way of every answer.
TLSSessionStore::~TLSSessionStore() {
    if (dirty_) save();
}

// Runs under mutex_, called from take, keep and certificateSeen. loaded_ is set before reading, so
// a missing or unreadable file is not retried. Expired, origin-less or empty entries are skipped,
// and file order is kept.
void TLSSessionStore::loadOnce() {
    if (loaded_) return;
    loaded_ = true;
    auto text = readOwnerOnlyFile(file_, kMaxFileBytes);
    if (!text) return;
    auto stored = decodeRecord<StoredSessions>(*text, "StoredSessions");
    if (!stored) return;
    const std::int64_t current = now();
    for (auto& entry : stored->sessions) {
        if (entries_.size() >= kStoredSessions) break;
        if (entry.expires <= current || entry.origin.empty() || entry.session.empty()) continue;
        entries_.push_back(Entry{std::move(entry.origin), entry.expires, std::move(entry.certificate),
                                 std::move(entry.session)});
    }
}

// Only entries still live at write time go to the file, which is replaced whole; the returned
// status is discarded.
void TLSSessionStore::save() {
    StoredSessions stored;
    const std::int64_t current = now();
    for (const auto& entry : entries_) {
        if (entry.expires > current) stored.sessions.push_back({entry.origin, entry.expires, entry.certificate, entry.session});
    }
    try {
        (void)replacePrivateFile(file_, encodeJSON(toJSON(stored), false));
    } catch (const std::exception&) {
        // Only the next run's resumption is lost.
    }
}

// Scans newest first. Every matching live entry it reaches is erased, even one that fails to
// decode or is not resumable, so a TLS 1.3 ticket is never handed out twice and bad entries
// disappear.
SessionPtr TLSSessionStore::take(const std::string& origin) {
    std::lock_guard lock(mutex_);
    loadOnce();
    const std::int64_t current = now();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->origin != origin || it->expires <= current) {
            ++it;
            continue;
        }
        SessionPtr session = decodeSession(it->session);
        it = entries_.erase(it);
        dirty_ = true;
        if (session && SSL_SESSION_is_resumable(session.get()) == 1) return session;
    }
    return nullptr;
}

void TLSSessionStore::keep(const std::string& origin, SSL_SESSION* session) {
    if (SSL_SESSION_is_resumable(session) != 1) return;
    // The first call with a null buffer only measures; the second writes and must produce the same
    // length.
    const int size = i2d_SSL_SESSION(session, nullptr);
    if (size <= 0) return;
    std::string der(static_cast<std::size_t>(size), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_SSL_SESSION(session, &out) != size) return;
    Entry entry{origin, expiryOf(session), certificateDigest(SSL_SESSION_get0_peer(session)), hexText(der)};
    if (entry.expires <= now()) return;

    std::lock_guard lock(mutex_);
    loadOnce();
    // The new entry goes to the front, and erase_if counts this origin's entries from the front.
    // With eight already stored, the ninth, which is the oldest, is removed.
    entries_.insert(entries_.begin(), std::move(entry));
    std::size_t forOrigin = 0;
    std::erase_if(entries_, [&](const Entry& each) { return each.origin == origin && ++forOrigin > kSessionsPerOrigin; });
    if (entries_.size() > kStoredSessions) entries_.resize(kStoredSessions);
    dirty_ = true;
}

// An entry with an empty digest also differs from a real digest and is dropped; dirty_ is set only
// when something was removed.
void TLSSessionStore::certificateSeen(const std::string& origin, const std::string& digest) {
    std::lock_guard lock(mutex_);
    loadOnce();
    const auto before = entries_.size();
    std::erase_if(entries_, [&](const Entry& each) { return each.origin == origin && each.certificate != digest; });
    if (entries_.size() != before) dirty_ = true;
}

void enableSessionKeeping(SSL_CTX* ctx) {
    // OpenSSL's own cache lives only as long as the process; the store
    // takes every new session instead.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, onNewSession);
}

void tagConnection(SSL* ssl, SessionTag* tag) {
    // Only the pointer is stored; the slot has no free callback, so the caller keeps the tag
    // alive.
    SSL_set_ex_data(ssl, sessionTagIndex(), tag);
}

std::string certificateDigest(const X509* certificate) {
    // A failed digest returns empty, the same as no certificate.
    if (certificate == nullptr) return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest.data(), &size) != 1) return {};
    return hexText(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

}  // namespace korvel::net

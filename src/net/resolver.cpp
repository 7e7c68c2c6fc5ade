#include "net/resolver.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>

#include <boost/asio/ip/address_v6.hpp>

#include <arpa/inet.h>
#include <ares.h>
#include <netdb.h>
#include <poll.h>

#include "common/json_decode.hpp"
#include "common/json_fields.hpp"
#include "common/json_text.hpp"
#include "common/private_file.hpp"
#include "common/text.hpp"

namespace korvel::net {
namespace {

using Clock = std::chrono::steady_clock;
using boost::asio::ip::address_v4;

std::string_view withoutTrailingDot(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    return host;
}

Error lookupError(std::string_view host, std::string_view reason) {
    return Error("lookup " + std::string(host) + ": " + std::string(reason));
}

std::string_view aresReason(int status) {
    switch (status) {
        case ARES_ENOTFOUND:
        case ARES_ENODATA:
        case ARES_ENONAME: return "no such host";
        case ARES_ETIMEOUT:
        case ARES_ECANCELLED: return "i/o timeout";
        case ARES_ECONNREFUSED: return "connection refused";
        case ARES_ESERVFAIL:
        case ARES_EREFUSED:
        case ARES_EFORMERR:
        case ARES_EBADRESP: return "server misbehaving";
        default: return ares_strerror(status);
    }
}

struct LookupState {
    bool done = false;
    int status = ARES_SUCCESS;
    std::vector<address_v4> addresses;
    // The smallest TTL of the records that gave the addresses, CNAMEs
    // included: the answer is only as fresh as its shortest-lived part.
    int ttl = std::numeric_limits<int>::max();
};

void onAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
    auto* state = static_cast<LookupState*>(arg);
    state->done = true;
    state->status = status;
    if (result == nullptr) return;
    for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
        if (node->ai_family != AF_INET) continue;
        address_v4::bytes_type bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr, bytes.size());
        const address_v4 address(bytes);
        if (std::find(state->addresses.begin(), state->addresses.end(), address) == state->addresses.end()) {
            state->addresses.push_back(address);
        }
        state->ttl = std::min(state->ttl, node->ai_ttl);
    }
    for (const ares_addrinfo_cname* cname = result->cnames; cname != nullptr; cname = cname->next) {
        state->ttl = std::min(state->ttl, cname->ttl);
    }
    ares_freeaddrinfo(result);
}

// c-ares keeps process-wide state that must be set up once, and only when a
// lookup is really needed.
int initLibraryOnce() {
    static std::once_flag once;
    static int status = ARES_SUCCESS;
    std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
    return status;
}

class Channel {
public:
    ~Channel() {
        if (channel_ != nullptr) ares_destroy(channel_);
    }
    // UDP to `server` only: no resolv.conf, no search domains, no host aliases.
    int open(const std::string& server) {
        ares_options options{};
        options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES | ARES_FLAG_IGNTC;
        options.timeout = 2500;  // per try, in milliseconds; the caller's deadline caps the whole
        options.tries = 4;
        options.ndots = 1;
        in_addr placeholder{};
        placeholder.s_addr = htonl(INADDR_LOOPBACK);
        options.servers = &placeholder;  // replaced below; set so no system server is ever read
        options.nservers = 1;
        char lookups[] = "b";
        options.lookups = lookups;
        char noResolvConf[] = "/dev/null";
        options.resolvconf_path = noResolvConf;
        const int mask = ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_NDOTS |
                         ARES_OPT_SERVERS | ARES_OPT_LOOKUPS | ARES_OPT_RESOLVCONF;
        if (int status = ares_init_options(&channel_, &options, mask); status != ARES_SUCCESS) {
            channel_ = nullptr;
            return status;
        }
        return ares_set_servers_ports_csv(channel_, server.c_str());
    }
    ares_channel get() const { return channel_; }

private:
    ares_channel channel_ = nullptr;
};

// Drives the query on this thread until it completes or the deadline passes.
void runUntilDone(ares_channel channel, LookupState& state, Clock::time_point deadline) {
    while (!state.done) {
        const auto now = Clock::now();
        if (now >= deadline) {
            ares_cancel(channel);  // completes the query with ARES_ECANCELLED
            return;
        }
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM];
        nfds_t count = 0;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
            if (events == 0) continue;
            fds[count++] = pollfd{sockets[i], events, 0};
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        timeval maxWait{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
        timeval next{};
        const timeval* aresWait = ares_timeout(channel, &maxWait, &next);
        const int waitMs = static_cast<int>(aresWait->tv_sec * 1000 + (aresWait->tv_usec + 999) / 1000);
        const int ready = ::poll(fds, count, waitMs);
        if (ready <= 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // lets c-ares handle its time-outs
            continue;
        }
        for (nfds_t i = 0; i < count; ++i) {
            const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (fds[i].revents & POLLOUT) != 0;
            ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                            writable ? fds[i].fd : ARES_SOCKET_BAD);
        }
    }
}

// The IPv4 addresses the hosts file gives `host` (letter case ignored).
std::vector<address_v4> hostsFileLookup(std::string_view host, const std::string& hostsFile) {
    std::vector<address_v4> found;
    host = withoutTrailingDot(host);
    std::ifstream in(hostsFile);
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string address, name;
        if (!(fields >> address)) continue;
        boost::system::error_code ec;
        const auto ip = boost::asio::ip::make_address_v4(address, ec);
        if (ec) continue;  // IPv6 entries are of no use to an IPv4-only dialer
        while (fields >> name) {
            if (equalFoldASCII(withoutTrailingDot(name), host)) {
                if (std::find(found.begin(), found.end(), ip) == found.end()) found.push_back(ip);
                break;
            }
        }
    }
    return found;
}

// Answers kept between processes. Everything in the file is checked as if a
// stranger wrote it: another user who could write it could steer every
// request to an address of their choosing.
constexpr std::size_t kMaxCacheFileBytes = std::size_t{64} * 1024;
constexpr std::size_t kMaxCachedAnswers = 64;
constexpr std::int64_t kMaxCacheSeconds = 300;

struct CachedAnswer {
    std::string server;
    std::string name;  // lower case, without a trailing dot
    std::vector<std::string> addresses;
    std::int64_t expiresAt = 0;  // Unix seconds: the clock every process shares

    static constexpr auto fields() {
        return std::tuple{field("server", &CachedAnswer::server), field("name", &CachedAnswer::name),
                          field("addresses", &CachedAnswer::addresses),
                          field("expires_at", &CachedAnswer::expiresAt)};
    }
    // toJSON weighs every member against its zero value.
    bool operator==(const CachedAnswer&) const = default;
};

// Oldest first: a new answer goes to the end, so the front is what goes
// when the file is full.
struct CacheFile {
    std::vector<CachedAnswer> answers;

    static constexpr auto fields() { return std::tuple{field("answers", &CacheFile::answers)}; }
};

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string cacheName(std::string_view host) {
    return lowerASCII(withoutTrailingDot(host));
}

// One thread at a time reads and rewrites the file, so parallel lookups in
// one process do not drop each other's answers. Between processes the last
// writer wins, which costs no more than a lookup.
std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

// The file as stored, or nothing when it is missing, too large, not a
// regular file of this user's that only they can read, or not a cache.
CacheFile readCache(const std::string& path) {
    const auto text = readOwnerOnlyFile(path, kMaxCacheFileBytes);
    if (!text) return {};
    auto decoded = decodeRecord<CacheFile>(*text, "CacheFile");
    return decoded ? std::move(*decoded) : CacheFile{};
}

// Failing to write only costs the next process a lookup, so it is not
// reported.
void writeCache(const std::string& path, const CacheFile& cache) {
    (void)replacePrivateFile(path, encodeJSON(toJSON(cache), false));
}

// A fresh answer `server` gave for `name`. An answer due to expire further
// off than any stored one could be was not written by this program, and is
// not believed.
std::optional<std::vector<address_v4>> cachedAnswer(const ResolverSettings& settings, const std::string& name) {
    const std::lock_guard lock(cacheMutex());
    const std::int64_t now = unixNow();
    for (const CachedAnswer& answer : readCache(settings.cacheFile).answers) {
        if (answer.server != settings.server || answer.name != name) continue;
        if (answer.expiresAt <= now || answer.expiresAt > now + kMaxCacheSeconds) return std::nullopt;
        std::vector<address_v4> addresses;
        for (const std::string& text : answer.addresses) {
            boost::system::error_code ec;
            addresses.push_back(boost::asio::ip::make_address_v4(text, ec));
            if (ec) return std::nullopt;
        }
        if (addresses.empty()) return std::nullopt;
        return addresses;
    }
    return std::nullopt;
}

void storeAnswer(const ResolverSettings& settings, const std::string& name, const std::vector<address_v4>& addresses,
                 int ttl) {
    if (ttl <= 0) return;  // an answer not to be kept at all
    const std::lock_guard lock(cacheMutex());
    const std::int64_t now = unixNow();
    CacheFile cache = readCache(settings.cacheFile);
    std::erase_if(cache.answers, [&](const CachedAnswer& answer) {
        return answer.expiresAt <= now || (answer.server == settings.server && answer.name == name);
    });
    CachedAnswer& added = cache.answers.emplace_back();
    added.server = settings.server;
    added.name = name;
    for (const address_v4& address : addresses) added.addresses.push_back(address.to_string());
    added.expiresAt = now + std::min<std::int64_t>(ttl, kMaxCacheSeconds);
    if (cache.answers.size() > kMaxCachedAnswers) {
        cache.answers.erase(cache.answers.begin(),
                            cache.answers.begin() + static_cast<std::ptrdiff_t>(cache.answers.size() - kMaxCachedAnswers));
    }
    writeCache(settings.cacheFile, cache);
}

}  // namespace

Result<std::vector<address_v4>> lookupIPv4(std::string_view host, const ResolverSettings& settings,
                                           Clock::time_point deadline) {
    boost::system::error_code ec;
    const auto literal = boost::asio::ip::make_address_v4(std::string(host), ec);
    if (!ec) return std::vector<address_v4>{literal};
    if (host.empty()) return std::unexpected(lookupError(host, "no such host"));
    if (boost::asio::ip::make_address_v6(std::string(host), ec); !ec) {
        return std::unexpected(lookupError(host, "no IPv4 address (connections use IPv4 only)"));
    }

    if (auto fromHosts = hostsFileLookup(host, settings.hostsFile); !fromHosts.empty()) return fromHosts;

    // Only the server's answers are kept: the hosts file is read afresh every
    // time, so an edit to it counts at once.
    const std::string keptAs = cacheName(host);
    if (!settings.cacheFile.empty()) {
        if (auto cached = cachedAnswer(settings, keptAs)) return std::move(*cached);
    }

    if (int status = initLibraryOnce(); status != ARES_SUCCESS) {
        return std::unexpected(lookupError(host, ares_strerror(status)));
    }
    Channel channel;
    if (int status = channel.open(settings.server); status != ARES_SUCCESS) {
        return std::unexpected(lookupError(host, std::string("resolver ") + settings.server + ": " + ares_strerror(status)));
    }
    LookupState state;
    const std::string name(host);
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_INET;
    ares_getaddrinfo(channel.get(), name.c_str(), nullptr, &hints, onAddresses, &state);
    runUntilDone(channel.get(), state, std::min(deadline, Clock::now() + settings.timeout));
    if (state.status != ARES_SUCCESS) return std::unexpected(lookupError(host, aresReason(state.status)));
    if (state.addresses.empty()) return std::unexpected(lookupError(host, "no such host"));
    if (!settings.cacheFile.empty()) storeAnswer(settings, keptAs, state.addresses, state.ttl);
    return state.addresses;
}

Result<std::vector<boost::asio::ip::address>> lookupSystem(std::string_view host) {
    if (host.empty()) return std::unexpected(lookupError(host, "no such host"));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string name(host);
    if (const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &list); status != 0) {
        const bool missing = status == EAI_NONAME || status == EAI_NODATA || status == EAI_FAIL;
        return std::unexpected(lookupError(host, missing ? "no such host" : ::gai_strerror(status)));
    }
    std::vector<boost::asio::ip::address> found;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        boost::asio::ip::address address;
        if (entry->ai_family == AF_INET) {
            address_v4::bytes_type bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, bytes.size());
            address = address_v4(bytes);
        } else if (entry->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            boost::asio::ip::address_v6::bytes_type bytes;
            std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
            address = boost::asio::ip::address_v6(bytes, in6->sin6_scope_id);
        } else {
            continue;
        }
        if (std::find(found.begin(), found.end(), address) == found.end()) found.push_back(address);
    }
    ::freeaddrinfo(list);
    if (found.empty()) return std::unexpected(lookupError(host, "no such host"));
    return found;
}

}  // namespace korvel::net

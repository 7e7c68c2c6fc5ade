/*
 * Tests IPv4 name lookup, its answer cache on disk, the TCP dialer built on it, and how an API
 * client reports a lookup error. Each test points ResolverSettings at its own small name server
 * running in-process on a loopback UDP port. That server's query count shows whether an answer
 * came from the network or from a hosts file, an IP literal or the cache. Cache tests write JSON
 * files by hand with keptAnswer and cacheText, then read them back. They check expiry times, size
 * limits, permissions and which files the resolver will believe.
 */
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <utility>
#include <boost/asio.hpp>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "api/client.hpp"
#include "api/http_transport.hpp"
#include "net/dialer.hpp"
#include "net/resolver.hpp"
#include "process.hpp"

namespace korvel::net {
namespace {

using boost::asio::ip::tcp;
using boost::asio::ip::udp;
using namespace std::chrono_literals;

// A name server on 127.0.0.1 that knows one made-up name. Answering it at
// all proves the lookups went to the configured server, since no other name
// server in the world knows that name.
class TinyDNSServer {
public:
    // Port 0 lets the system pick a free port, which address() reads back. The socket is
    // non-blocking, so the server thread polls it and sees stopping_ within one 5 ms sleep. A
    // silent server counts queries but never replies, and ttl is written into each answer.
    explicit TinyDNSServer(bool silent = false, std::uint32_t ttl = 60)
        : silent_(silent), ttl_(ttl), socket_(io_, udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0)) {
        socket_.non_blocking(true);
        thread_ = std::thread([this] { run(); });
    }
    // Sets the flag and joins, so the server thread ends before the socket it reads is destroyed.
    ~TinyDNSServer() {
        stopping_ = true;
        thread_.join();
    }
    // Written as host:port, the form ResolverSettings.server takes.
    std::string address() const { return "127.0.0.1:" + std::to_string(socket_.local_endpoint().port()); }
    int queries() const { return queries_.load(); }

    // Only this exact lower-case spelling is answered. Any other case is reported as unknown,
    // which a cache test relies on.
    static constexpr const char* kKnownName = "api.korvel-test.invalid";

private:
    // Every packet of at least 12 bytes, the size of a DNS header, counts as a query, including
    // those a silent server then drops.
    void run() {
        std::array<unsigned char, 512> packet;
        while (!stopping_) {
            udp::endpoint from;
            boost::system::error_code ec;
            const std::size_t size = socket_.receive_from(boost::asio::buffer(packet), from, 0, ec);
            if (ec == boost::asio::error::would_block) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            if (ec || size < 12) continue;
            ++queries_;
            if (silent_) continue;
            const auto reply = answer(packet.data(), size);
            socket_.send_to(boost::asio::buffer(reply), from, 0, ec);
        }
    }

    // Reads the question name as length-prefixed labels starting at offset 12, right after the
    // header, and joins them with dots, so labels 3 "abc" 1 "d" give "abc.d". The reply echoes the
    // header and question, with flags and counts rewritten.
    std::vector<unsigned char> answer(const unsigned char* query, std::size_t size) const {
        std::string name;
        std::size_t at = 12;
        while (at < size && query[at] != 0) {
            if (!name.empty()) name += '.';
            name.append(reinterpret_cast<const char*>(query + at + 1), query[at]);
            at += query[at] + 1;
        }
        const std::size_t questionEnd = at + 5;  // zero label, type, class
        // The name counts as known only when it matches exactly, the whole question was received
        // and the low byte of the type is 1, the A type.
        const bool known = name == kKnownName && questionEnd <= size && query[at + 2] == 1;
        // Copies at most the bytes received, so a short question is echoed as far as it went.
        std::vector<unsigned char> out(query, query + std::min(questionEnd, size));
        out[2] = 0x81;                      // answer, recursion desired
        out[3] = known ? 0x80 : 0x83;       // recursion available; NXDOMAIN when unknown
        out[6] = 0, out[7] = known ? 1 : 0; // answer count
        // The authority and additional counts are zeroed, since only the question and at most one
        // answer follow.
        out[8] = out[9] = out[10] = out[11] = 0;
        if (known) {
            // Splits the 32-bit TTL into four bytes, most significant first, as DNS numbers are
            // sent. A TTL of 60 gives 0, 0, 0, 60.
            const auto ttlByte = [this](int shift) { return static_cast<unsigned char>(ttl_ >> shift); };
            // The question's name, type A, class IN, the TTL, four bytes of address.
            const unsigned char record[] = {0xC0, 0x0C, 0, 1, 0, 1, ttlByte(24), ttlByte(16),
                                            ttlByte(8), ttlByte(0), 0, 4, 127, 0, 0, 1};
            out.insert(out.end(), std::begin(record), std::end(record));
        }
        return out;
    }

    bool silent_;
    std::uint32_t ttl_;
    boost::asio::io_context io_;
    udp::socket socket_;
    std::thread thread_;
    // Written by the destructor and read by the server thread, hence atomic.
    std::atomic<bool> stopping_{false};
    // Incremented on the server thread and read by the test thread.
    std::atomic<int> queries_{0};
};

// Sets only the server, so every other setting keeps its default.
ResolverSettings resolverAt(const std::string& server) {
    ResolverSettings settings;
    settings.server = server;
    return settings;
}

// Turns addresses into dotted text, so failures print readably.
std::vector<std::string> texts(const std::vector<boost::asio::ip::address_v4>& addresses) {
    std::vector<std::string> out;
    for (const auto& address : addresses) out.push_back(address.to_string());
    return out;
}

TEST(Resolver, AsksTheConfiguredServerAndNotTheSystems) {
    TinyDNSServer dns;
    auto found = lookupIPv4(TinyDNSServer::kKnownName, resolverAt(dns.address()));
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(texts(*found), std::vector<std::string>{"127.0.0.1"});
    // Exactly one query shows the answer came from this server.
    EXPECT_EQ(dns.queries(), 1);

    auto missing = lookupIPv4("nothing.korvel-test.invalid", resolverAt(dns.address()));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "lookup nothing.korvel-test.invalid: no such host");
}

TEST(Resolver, TakesIPLiteralsAndHostsFileNamesWithoutAsking) {
    TinyDNSServer dns;
    test::TempDir dir;
    const std::string hosts = dir.path() + "/hosts";
    // The file holds a comment line, an inline comment, a second alias, an IPv6 line and a second
    // IPv4 line for the same name.
    test::writeFile(hosts, "# comment\n10.1.2.3   MyHost.test other # trailing\n::1 myhost.test\n10.1.2.4 myhost.test\n");
    auto settings = resolverAt(dns.address());
    settings.hostsFile = hosts;

    // Upper case in the file and the trailing dot in the query still match. Both IPv4 lines come
    // back in file order, and the ::1 line is left out.
    auto fromFile = lookupIPv4("myhost.test.", settings);
    ASSERT_TRUE(fromFile) << fromFile.error().text();
    EXPECT_EQ(texts(*fromFile), (std::vector<std::string>{"10.1.2.3", "10.1.2.4"}));
    auto literal = lookupIPv4("192.0.2.7", settings);
    ASSERT_TRUE(literal);
    EXPECT_EQ(texts(*literal), std::vector<std::string>{"192.0.2.7"});
    // Neither the hosts file name nor the literal reached the server.
    EXPECT_EQ(dns.queries(), 0);
}

TEST(Resolver, LocalhostWorksFromTheSystemHostsFileWithNoServerReachable) {
    TinyDNSServer silent(true);
    auto settings = resolverAt(silent.address());
    settings.timeout = 300ms;
    // The silent server could only make this time out. Success with no queries shows localhost is
    // answered without asking, with hostsFile left at its default.
    auto found = lookupIPv4("localhost", settings);
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(texts(*found), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(silent.queries(), 0);
}

TEST(Resolver, GivesUpAtItsTimeOutWhenTheServerIsSilent) {
    TinyDNSServer silent(true);
    auto settings = resolverAt(silent.address());
    settings.timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    auto found = lookupIPv4("quiet.korvel-test.invalid", settings);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().text(), "lookup quiet.korvel-test.invalid: i/o timeout");
    // The 2 s bound leaves room above the 300 ms timeout while still failing a lookup that ignores
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_GE(silent.queries(), 1);
}

TEST(Resolver, RejectsAnIPv6Address) {
    // No test server runs on this port. The expected error is about the IPv6 literal, not a
    // network failure.
    auto found = lookupIPv4("::1", resolverAt("127.0.0.1:9"));
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().text(), "lookup ::1: no IPv4 address (connections use IPv4 only)");
}

// Seconds since the epoch, the unit of expires_at in the cache file.
std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One answer as the cache file keeps it, for files written by hand.
nlohmann::json keptAnswer(const std::string& server, const std::string& name, const std::string& address,
                          std::int64_t expiresAt) {
    // The shape of one cache entry: the server asked, the name, its addresses and the expiry in
    // Unix seconds.
    return {{"server", server}, {"name", name}, {"addresses", {address}}, {"expires_at", expiresAt}};
}

// Wraps the entries in an object under "answers", which is how the resolver's own file is read
// back below.
std::string cacheText(const std::vector<nlohmann::json>& answers) {
    nlohmann::json cache = nlohmann::json::object();
    cache["answers"] = answers;
    return cache.dump();
}

nlohmann::json readCache(const std::string& path) {
    std::ifstream in(path);
    // parse throws on invalid JSON, which fails the test.
    return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

mode_t permissionsOf(const std::string& path) {
    struct stat st {};
    // lstat reports a link itself rather than its target, so a cache left as a symlink cannot pass
    // as 0600. The mask keeps only the permission bits.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

ResolverSettings cachingResolverAt(const std::string& server, const std::string& cacheFile) {
    auto settings = resolverAt(server);
    settings.cacheFile = cacheFile;
    return settings;
}

TEST(ResolverCache, KeepsAnAnswerForItsTTLButFiveMinutesAtMost) {
    struct Case {
        std::uint32_t ttl;
        std::int64_t keptSeconds;  // 0: not kept at all
    };
    // TTL 60 is kept for 60 s, and 3600 is capped at 300 s. TTL 0 is not kept, so both lookups ask
    // the server and no file is written.
    for (const Case& c : {Case{60, 60}, Case{3600, 300}, Case{0, 0}}) {
        SCOPED_TRACE("TTL " + std::to_string(c.ttl));
        test::TempDir dir;
        const std::string cache = dir.path() + "/dns-cache.json";
        TinyDNSServer dns(false, c.ttl);
        const auto settings = cachingResolverAt(dns.address(), cache);

        // before and after bracket the first lookup, so expires_at must fall between before + kept
        // and after + kept. For TTL 60 with clock readings of 1000 and 1001, that is 1060 or 1061.
        const std::int64_t before = unixNow();
        auto first = lookupIPv4(TinyDNSServer::kKnownName, settings);
        const std::int64_t after = unixNow();
        ASSERT_TRUE(first) << first.error().text();
        auto second = lookupIPv4(TinyDNSServer::kKnownName, settings);
        ASSERT_TRUE(second) << second.error().text();
        EXPECT_EQ(texts(*second), texts(*first));

        if (c.keptSeconds == 0) {
            EXPECT_EQ(dns.queries(), 2);
            EXPECT_FALSE(std::filesystem::exists(cache));
            continue;
        }
        EXPECT_EQ(dns.queries(), 1);
        // The cache file is created readable and writable by its owner only.
        EXPECT_EQ(permissionsOf(cache), 0600);
        const auto answers = readCache(cache).at("answers");
        ASSERT_EQ(answers.size(), 1u);
        const auto expiresAt = answers[0].at("expires_at").get<std::int64_t>();
        EXPECT_GE(expiresAt, before + c.keptSeconds);
        EXPECT_LE(expiresAt, after + c.keptSeconds);
    }
}

TEST(ResolverCache, KeepsEachServersAnswersApartAndIgnoresLetterCase) {
    test::TempDir dir;
    const std::string cache = dir.path() + "/dns-cache.json";
    // Two servers share one cache file.
    TinyDNSServer first, second;

    ASSERT_TRUE(lookupIPv4(TinyDNSServer::kKnownName, cachingResolverAt(first.address(), cache)));
    ASSERT_TRUE(lookupIPv4(TinyDNSServer::kKnownName, cachingResolverAt(second.address(), cache)));
    // The second server is still asked despite the first server's cached answer, so entries are
    // kept per server.
    EXPECT_EQ(second.queries(), 1);

    // The server knows the name in lower case only, so only the cache can
    // answer this spelling.
    auto again = lookupIPv4("API.Korvel-Test.Invalid.", cachingResolverAt(first.address(), cache));
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(texts(*again), std::vector<std::string>{"127.0.0.1"});
    // The second server's answer is now cached too, so neither count moves.
    ASSERT_TRUE(lookupIPv4(TinyDNSServer::kKnownName, cachingResolverAt(second.address(), cache)));
    EXPECT_EQ(first.queries(), 1);
    EXPECT_EQ(second.queries(), 1);
}

TEST(ResolverCache, IgnoresAFileItCannotTrustAndReplacesIt) {
    // expiresIn is relative to now. padding appends spaces, and viaLink writes the file elsewhere
    // and makes the cache path a symlink to it.
    struct Case {
        const char* what;
        bool otherServer = false;
        std::int64_t expiresIn = 60;
        const char* address = "10.9.9.9";
        mode_t mode = 0600;
        const char* textInstead = nullptr;
        std::size_t padding = 0;
        bool viaLink = false;
        bool believed = false;
    };
    // Only the first case may be believed; every other file must be ignored and replaced.
    const Case cases[] = {
        {.what = "a fresh answer of this server", .believed = true},
        {.what = "an expired answer", .expiresIn = -10},
        {.what = "an answer said to last past five minutes", .expiresIn = 3600},
        {.what = "another server's answer", .otherServer = true},
        {.what = "an address that is none", .address = "10.9.9.999"},
        {.what = "a file others may read", .mode = 0644},
        {.what = "a file the group may write", .mode = 0620},
        {.what = "garbage", .textInstead = "{\"answers\": [{\"server\": "},
        {.what = "a file over 64 KiB", .padding = 64 * 1024},
        {.what = "a link to a good file", .viaLink = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string cache = dir.path() + "/dns-cache.json";
        TinyDNSServer dns;
        const std::string server = c.otherServer ? "127.0.0.1:1" : dns.address();
        std::string text = c.textInstead != nullptr
                               ? std::string(c.textInstead)
                               : cacheText({keptAnswer(server, TinyDNSServer::kKnownName, c.address,
                                                       unixNow() + c.expiresIn)});
        // Trailing spaces keep the JSON valid, so the padding case is refused for its size alone.
        text += std::string(c.padding, ' ');
        const std::string written = c.viaLink ? dir.path() + "/elsewhere.json" : cache;
        test::writeFile(written, text);
        // The mode is set explicitly because a newly written file's mode depends on the umask.
        ASSERT_EQ(::chmod(written.c_str(), c.mode), 0);
        if (c.viaLink) std::filesystem::create_symlink(written, cache);

        const auto settings = cachingResolverAt(dns.address(), cache);
        auto found = lookupIPv4(TinyDNSServer::kKnownName, settings);
        ASSERT_TRUE(found) << found.error().text();
        if (c.believed) {
            EXPECT_EQ(texts(*found), std::vector<std::string>{"10.9.9.9"});
            EXPECT_EQ(dns.queries(), 0);
            continue;
        }
        EXPECT_EQ(texts(*found), std::vector<std::string>{"127.0.0.1"});
        EXPECT_EQ(dns.queries(), 1);
        EXPECT_EQ(permissionsOf(cache), 0600);  // a regular file now, a link no more
        // The rewritten file must be believed, so the count stays at one query.
        auto again = lookupIPv4(TinyDNSServer::kKnownName, settings);
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_EQ(texts(*again), std::vector<std::string>{"127.0.0.1"});
        EXPECT_EQ(dns.queries(), 1);
        // The link's target keeps its text: the link was replaced, not written through.
        if (c.viaLink) {
            std::ifstream in(written);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
        }
    }
}

// Neither an unknown name nor a timeout is cached. Each attempt reaches the server again, and no
// file is created.
TEST(ResolverCache, KeepsNoFailure) {
    struct Case {
        bool silent;
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {false, "nothing.korvel-test.invalid", "lookup nothing.korvel-test.invalid: no such host"},
        {true, "quiet.korvel-test.invalid", "lookup quiet.korvel-test.invalid: i/o timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string cache = dir.path() + "/dns-cache.json";
        TinyDNSServer dns(c.silent);
        auto settings = cachingResolverAt(dns.address(), cache);
        // A shorter timeout keeps the silent case to about 300 ms per attempt.
        settings.timeout = 300ms;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const int asked = dns.queries();
            auto found = lookupIPv4(c.name, settings);
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error().text(), c.error);
            EXPECT_GT(dns.queries(), asked) << "attempt " << attempt;
        }
        EXPECT_FALSE(std::filesystem::exists(cache));
    }
}

// A hosts file name and a literal win over a cached entry for the same name. Neither is written,
// and the cache file stays byte for byte as it was.
TEST(ResolverCache, HostsFileAndLiteralsAreNeitherKeptNorOverruled) {
    TinyDNSServer dns;
    test::TempDir dir;
    const std::string cache = dir.path() + "/dns-cache.json";
    const std::string hosts = dir.path() + "/hosts";
    test::writeFile(hosts, "10.1.2.3 myhost.test\n");
    const std::string text = cacheText({keptAnswer(dns.address(), "myhost.test", "10.9.9.9", unixNow() + 60)});
    test::writeFile(cache, text);
    ASSERT_EQ(::chmod(cache.c_str(), 0600), 0);
    auto settings = cachingResolverAt(dns.address(), cache);
    settings.hostsFile = hosts;

    auto fromFile = lookupIPv4("myhost.test", settings);
    ASSERT_TRUE(fromFile) << fromFile.error().text();
    EXPECT_EQ(texts(*fromFile), std::vector<std::string>{"10.1.2.3"});
    ASSERT_TRUE(lookupIPv4("192.0.2.7", settings));
    EXPECT_EQ(dns.queries(), 0);
    std::ifstream in(cache);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

// 64 fresh entries, host0 to host63, plus an expired one at index 10 make 65. The lookup adds the
// known name, the expired entry is dropped, which leaves 65, and the oldest, host0, goes to bring
// the count to 64. That leaves host1 first and the new answer last.
TEST(ResolverCache, DropsExpiredAnswersThenTheOldestBeyondSixtyFour) {
    TinyDNSServer dns;
    test::TempDir dir;
    const std::string cache = dir.path() + "/dns-cache.json";
    const std::int64_t now = unixNow();
    std::vector<nlohmann::json> answers;
    for (int i = 0; i < 64; ++i) {
        answers.push_back(keptAnswer(dns.address(), "host" + std::to_string(i) + ".test", "10.0.0.1", now + 60));
    }
    answers.insert(answers.begin() + 10, keptAnswer(dns.address(), "expired.test", "10.0.0.2", now - 1));
    test::writeFile(cache, cacheText(answers));
    ASSERT_EQ(::chmod(cache.c_str(), 0600), 0);

    ASSERT_TRUE(lookupIPv4(TinyDNSServer::kKnownName, cachingResolverAt(dns.address(), cache)));
    const auto kept = readCache(cache);
    std::vector<std::string> names;
    for (const auto& answer : kept.at("answers")) names.push_back(answer.at("name").get<std::string>());
    ASSERT_EQ(names.size(), 64u);
    EXPECT_EQ(names.front(), "host1.test");
    EXPECT_EQ(names.back(), TinyDNSServer::kKnownName);
    EXPECT_EQ(std::count(names.begin(), names.end(), "expired.test"), 0);
}

// Three threads write to one cache file at once. Afterwards, a second lookup at each server must
// come from the cache, so no thread's write lost another's entry.
TEST(ResolverCache, ParallelLookupsKeepEveryAnswer) {
    test::TempDir dir;
    const std::string cache = dir.path() + "/dns-cache.json";
    TinyDNSServer servers[3];
    std::vector<std::thread> threads;
    for (auto& dns : servers) {
        // The address is copied into the thread, while the cache path is taken by reference and
        // lives until the joins below.
        threads.emplace_back([server = dns.address(), &cache] {
            EXPECT_TRUE(lookupIPv4(TinyDNSServer::kKnownName, cachingResolverAt(server, cache)));
        });
    }
    for (auto& thread : threads) thread.join();
    for (auto& dns : servers) {
        ASSERT_TRUE(lookupIPv4(TinyDNSServer::kKnownName, cachingResolverAt(dns.address(), cache)));
        EXPECT_EQ(dns.queries(), 1);
    }
}

// The acceptor never accepts; the kernel completes the handshake into its backlog, so the connect
// still succeeds.
TEST(Dialer, ConnectsToAMadeUpNameWithKeepAliveSet) {
    TinyDNSServer dns;
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    DialerSettings settings;
    settings.resolver = resolverAt(dns.address());
    auto socket = dialTCP(io, TinyDNSServer::kKnownName, acceptor.local_endpoint().port(), settings);
    ASSERT_TRUE(socket) << socket.error().text();
    EXPECT_TRUE(socket->remote_endpoint().address().is_v4());

    const int fd = socket->native_handle();
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, &length), 0);
    EXPECT_EQ(value, 1);
    // TCP_KEEPIDLE and TCP_KEEPINTVL are in seconds: 30 s idle before the first probe and 30 s
    // between probes.
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &value, &length), 0);
    EXPECT_EQ(value, 30);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &value, &length), 0);
    EXPECT_EQ(value, 30);
}

TEST(Dialer, ReportsALookupFailureOfTheClientsRequest) {
    TinyDNSServer dns;
    api::TransportSettings settings;
    settings.dialer.resolver = resolverAt(dns.address());
    api::Client client;
    client.baseURL = "https://unknown.korvel-test.invalid/api";
    client.transport = std::make_shared<api::HTTPTransport>(settings);
    // The client's transport dials through the tiny server, which does not know this host.
    auto result = client.get("/vps/list");
    ASSERT_FALSE(result);
    // The error is the method, then the full URL from baseURL plus the path, then the lookup error
    // unchanged.
    EXPECT_EQ(result.error().text(),
              "GET https://unknown.korvel-test.invalid/api/vps/list: lookup unknown.korvel-test.invalid: no such host");
}

}  // namespace
}  // namespace korvel::net

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <utility>
#include <boost/asio.hpp>
#include <gtest/gtest.h>
#include <netinet/tcp.h>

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
    explicit TinyDNSServer(bool silent = false) : silent_(silent), socket_(io_, udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0)) {
        socket_.non_blocking(true);
        thread_ = std::thread([this] { run(); });
    }
    ~TinyDNSServer() {
        stopping_ = true;
        thread_.join();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(socket_.local_endpoint().port()); }
    int queries() const { return queries_.load(); }

    static constexpr const char* kKnownName = "api.korvel-test.invalid";

private:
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

    static std::vector<unsigned char> answer(const unsigned char* query, std::size_t size) {
        std::string name;
        std::size_t at = 12;
        while (at < size && query[at] != 0) {
            if (!name.empty()) name += '.';
            name.append(reinterpret_cast<const char*>(query + at + 1), query[at]);
            at += query[at] + 1;
        }
        const std::size_t questionEnd = at + 5;  // zero label, type, class
        const bool known = name == kKnownName && questionEnd <= size && query[at + 2] == 1;
        std::vector<unsigned char> out(query, query + std::min(questionEnd, size));
        out[2] = 0x81;                      // answer, recursion desired
        out[3] = known ? 0x80 : 0x83;       // recursion available; NXDOMAIN when unknown
        out[6] = 0, out[7] = known ? 1 : 0; // answer count
        out[8] = out[9] = out[10] = out[11] = 0;
        if (known) {
            const unsigned char record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
            out.insert(out.end(), std::begin(record), std::end(record));
        }
        return out;
    }

    bool silent_;
    boost::asio::io_context io_;
    udp::socket socket_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> queries_{0};
};

ResolverSettings resolverAt(const std::string& server) {
    ResolverSettings settings;
    settings.server = server;
    return settings;
}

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
    EXPECT_EQ(dns.queries(), 1);

    auto missing = lookupIPv4("nothing.korvel-test.invalid", resolverAt(dns.address()));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "lookup nothing.korvel-test.invalid: no such host");
}

TEST(Resolver, TakesIPLiteralsAndHostsFileNamesWithoutAsking) {
    TinyDNSServer dns;
    test::TempDir dir;
    const std::string hosts = dir.path() + "/hosts";
    test::writeFile(hosts, "# comment\n10.1.2.3   MyHost.test other # trailing\n::1 myhost.test\n10.1.2.4 myhost.test\n");
    auto settings = resolverAt(dns.address());
    settings.hostsFile = hosts;

    auto fromFile = lookupIPv4("myhost.test.", settings);
    ASSERT_TRUE(fromFile) << fromFile.error().text();
    EXPECT_EQ(texts(*fromFile), (std::vector<std::string>{"10.1.2.3", "10.1.2.4"}));
    auto literal = lookupIPv4("192.0.2.7", settings);
    ASSERT_TRUE(literal);
    EXPECT_EQ(texts(*literal), std::vector<std::string>{"192.0.2.7"});
    EXPECT_EQ(dns.queries(), 0);
}

TEST(Resolver, LocalhostWorksFromTheSystemHostsFileWithNoServerReachable) {
    TinyDNSServer silent(true);
    auto settings = resolverAt(silent.address());
    settings.timeout = 300ms;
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
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_GE(silent.queries(), 1);
}

TEST(Resolver, RejectsAnIPv6Address) {
    auto found = lookupIPv4("::1", resolverAt("127.0.0.1:9"));
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().text(), "lookup ::1: no IPv4 address (connections use IPv4 only)");
}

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
    auto result = client.get("/vps/list");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(),
              "GET https://unknown.korvel-test.invalid/api/vps/list: lookup unknown.korvel-test.invalid: no such host");
}

}  // namespace
}  // namespace korvel::net

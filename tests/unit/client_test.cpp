/*
 * Unit tests for the API client and its HTTP transport, run against an in-process server whose
 * every answer the test scripts as raw bytes. TestServer wraps the shared hostile server: it
 * parses each request head into a ReceivedRequest, records it under a mutex and asks the test's
 * handler for a Reply. A test can then check exactly what was sent, how many connections were
 * opened and in what order. The cases cover URL joining and escaping, headers, JSON bodies, error
 * mapping, trace masking, connection reuse, redirects, header injection, malformed answers and
 * client construction.
 */
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "api/client.hpp"
#include "api/http_transport.hpp"
#include "hostile_server.hpp"
#include "process.hpp"
#include "scoped_env.hpp"
#include "test_pki.hpp"

namespace korvel::api {
namespace {

using boost::asio::ip::tcp;
using namespace std::chrono_literals;

// One request as the server saw it; tests compare these after the call returns.
struct ReceivedRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool secure = false;  // arrived over TLS
    // Needs the lower-case name, because parseRequest lowers every field name.
    bool has(const std::string& name) const { return headers.count(name) != 0; }
};

// Raw lets a test send deliberately broken or partial HTTP that a response builder could not
// produce.
struct Reply {
    std::string raw;                      // bytes written back, verbatim
    bool close = false;                   // close the connection afterwards
    std::chrono::milliseconds delay{0};   // wait before answering
};

// Builds a complete response with Content-Length taken from the body. Each extra header must carry
// its own CRLF. answer(200, "OK", "{}") gives a status line, a Content-Type line, "Content-Length:
// 2", a blank line, then "{}".
std::string answer(int status, std::string_view reason, std::string_view body, std::string_view extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extraHeaders) + "\r\n" + std::string(body);
}

// What a request's head says, with the field names in lower case and the
// spaces around each value taken off.
ReceivedRequest parseRequest(const test::HostileConnection& connection) {
    const std::string& head = connection.head();
    // For a request line "GET /vps/list HTTP/1.1", the method runs up to the first space and the
    // target lies between the first and last spaces.
    const std::string line = head.substr(0, head.find("\r\n"));
    const std::size_t space = line.find(' ');
    ReceivedRequest request{line.substr(0, space), line.substr(space + 1, line.rfind(' ') - space - 1), {},
                            connection.body(), connection.secure()};
    // Fields start after the request line and its CRLF; each pass takes one CRLF-terminated line.
    for (std::size_t at = line.size() + 2; at < head.size();) {
        const std::size_t end = head.find("\r\n", at);
        const std::string field = head.substr(at, end - at);
        at = end + 2;
        const std::size_t colon = field.find(':');
        std::string name = field.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t from = field.find_first_not_of(" \t", colon + 1);
        const std::size_t to = field.find_last_not_of(" \t");
        // A value of only blanks becomes empty; a field sent twice keeps its last value.
        request.headers[name] = from == std::string::npos ? "" : field.substr(from, to + 1 - from);
    }
    return request;
}

// The shared hostile server, scripted to answer request by request as the
// handler says: it records what it receives and counts the connections it
// serves. Given TLS it speaks both TLS and plain HTTP on its one port.
class TestServer {
public:
    using Handler = std::function<Reply(const ReceivedRequest&, int index)>;

    // server_ is declared last, so handler_ and the counters exist before any connection can reach
    // serve.
    explicit TestServer(Handler handler, std::optional<test::HostileServer::TLS> tls = std::nullopt)
        : handler_(std::move(handler)),
          server_([this](test::HostileConnection& connection) { serve(connection); }, std::move(tls)) {}

    // Always plain http, even with TLS; TLS tests set the https base URL themselves.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
    std::uint16_t port() const { return server_.port(); }
    int connections() const { return connections_.load(); }
    // Returns a copy taken under the lock, because serve threads append while the test reads.
    std::vector<ReceivedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Called once per accepted connection; it serves keep-alive requests in turn until readRequest
    // returns an empty head.
    void serve(test::HostileConnection& connection) {
        ++connections_;
        while (!connection.readRequest().empty()) {
            const ReceivedRequest received = parseRequest(connection);
            int index;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(received);
                // The index counts requests across all connections from zero, so index 1 is the
                // second request overall, even when it arrives on a new connection.
                index = static_cast<int>(requests_.size()) - 1;
            }
            const Reply reply = handler_(received, index);
            // The delay comes before any byte is written, so a client timeout fires while nothing
            // has arrived.
            connection.pause(reply.delay);
            // A failed write, or a reply marked close, ends the connection without further reads.
            if (!connection.write(reply.raw) || reply.close) {
                connection.close();
                return;
            }
        }
    }

    Handler handler_;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    test::HostileServer server_;  // last: its threads stop before the rest goes
};

// Gives every request the same raw bytes, whatever it asks for.
TestServer::Handler always(std::string raw) {
    return [raw](const ReceivedRequest&, int) { return Reply{raw}; };
}

// A trace sink that collects into `trace`.
std::function<void(std::string_view)> into(std::string& trace) {
    // The sink captures trace by reference, so the string must outlive every client that uses it.
    return [&trace](std::string_view text) { trace.append(text); };
}

// Each client gets its own HTTPTransport, so connection counts start at zero per client.
Client clientFor(const TestServer& server, std::string token = "", TransportSettings settings = {}) {
    Client client;
    client.baseURL = server.url();
    client.token = std::move(token);
    client.transport = std::make_shared<HTTPTransport>(std::move(settings));
    return client;
}

// A slash is added when neither side has one and one is removed when both do. Two slashes on each
// side lose just one, leaving three.
TEST(JoinURL, PutsExactlyOneSlashAtTheSeam) {
    const struct {
        const char* base;
        const char* path;
        const char* want;
    } cases[] = {
        {"https://h/api", "vps/list", "https://h/api/vps/list"},
        {"https://h/api/", "/vps/list", "https://h/api/vps/list"},
        {"https://h/api", "/vps/list", "https://h/api/vps/list"},
        {"https://h/api/", "vps/list", "https://h/api/vps/list"},
        {"https://h", "", "https://h/"},
        {"https://h/", "", "https://h/"},
        {"https://h", "/cli/auth/poll?device_code=a%2Bb", "https://h/cli/auth/poll?device_code=a%2Bb"},
        {"https://h//", "//x", "https://h///x"},  // only one character is ever dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joinURL(c.base, c.path), c.want) << c.base << " + " << c.path;
    }
}

// Only letters, digits and -_.~ pass unchanged; a space becomes +. Every other byte, including
// each byte of a multi-byte UTF-8 character, becomes %XX in upper-case hex.
TEST(QueryEscape, FollowsFormEncoding) {
    const struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"", ""},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a b", "a+b"},
        {"a+b&c=d/e?f#g", "a%2Bb%26c%3Dd%2Fe%3Ff%23g"},
        {"100%", "100%25"},
        {"é", "%C3%A9"},
        {"\x01\x7f\xff", "%01%7F%FF"},
        {"*'()!", "%2A%27%28%29%21"},
    };
    for (const auto& c : cases) EXPECT_EQ(queryEscape(c.in), c.want) << c.in;
}

TEST(ClientRequest, GetWithoutBodyCarriesTheFixedHeadersAndNoAuthorizationWithoutToken) {
    TestServer server(always(answer(200, "OK", R"({"success":true})")));
    Client client = clientFor(server);
    auto body = client.get("/vps/list");
    ASSERT_TRUE(body) << body.error().text();
    EXPECT_EQ(*body, R"({"success":true})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/vps/list");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "korvel-cli/1.0");
    EXPECT_EQ(requests[0].headers.at("accept-encoding"), "identity");
    // Host carries the port even though the scheme is plain http.
    EXPECT_EQ(requests[0].headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(requests[0].has("authorization"));
    EXPECT_EQ(requests[0].body, "");
}

TEST(ClientRequest, PostSendsCompactSortedJSONAndTheBearerToken) {
    TestServer server(always(answer(200, "OK", "{}")));
    Client client = clientFor(server, "tok-123");
    nlohmann::json body = {{"vps_id", "v1"}, {"action", "start"}, {"note", "<a&b>"}, {"cpu", 2}};
    ASSERT_TRUE(client.post("/vps/action", body));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, R"({"action":"start","cpu":2,"note":"\u003ca\u0026b\u003e","vps_id":"v1"})");
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer tok-123");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
}

// 401 and 429 get fixed texts and keep no body. Otherwise the text is the "error" string if
// present, then "message", else "API error: N". The key match ignores case ("ERROR"), a non-string
// error falls back to "API error", and an invalid byte in the message is replaced in the text
// while the body keeps the raw bytes.
TEST(ClientRequest, MapsStatusesToErrors) {
    const struct {
        int status;
        const char* body;
        const char* wantText;
        const char* wantBody;
    } cases[] = {
        {401, R"({"error":"token revoked"})", "Authentication expired. Run 'korvel auth' to re-login", ""},
        {429, R"({"error":"slow down"})", "Rate limited. Please wait and try again", ""},
        {404, R"({"error":"not found","message":"no such vps"})", "not found", R"({"error":"not found","message":"no such vps"})"},
        {404, R"({"message":"no such vps"})", "no such vps", R"({"message":"no such vps"})"},
        {404, "<html>gone</html>", "API error: 404", "<html>gone</html>"},
        {404, "", "API error: 404", ""},
        {400, R"({"error":17})", "API error: 400", R"({"error":17})"},
        {400, R"({"ERROR":"bad size"})", "bad size", R"({"ERROR":"bad size"})"},
        {500, R"({"success":false,"error":"boom"})", "boom", R"({"success":false,"error":"boom"})"},
        {503, "null", "API error: 503", "null"},
        {404, "{\"error\":\"caf\xff\"}", "caf\xEF\xBF\xBD", "{\"error\":\"caf\xff\"}"},
    };
    for (const auto& c : cases) {
        // A fresh server per case, so each case starts with no recorded requests and a new
        // connection.
        TestServer server(always(answer(c.status, "Whatever", c.body)));
        Client client = clientFor(server, "secret");
        auto result = client.get("/x");
        ASSERT_FALSE(result) << c.status;
        EXPECT_EQ(result.error().text(), c.wantText) << c.status << " " << c.body;
        const APIError* apiError = result.error().detail<APIError>();
        // Every status error carries an APIError detail, including the two with fixed texts.
        ASSERT_NE(apiError, nullptr);
        EXPECT_EQ(apiError->statusCode, c.status);
        EXPECT_EQ(apiError->body, c.wantBody);
    }
}

// Any status under 400 is a success, even with "success":false in the body; a 302 without a
// Location header is returned as it stands.
TEST(ClientRequest, GivesTheBodyOfEveryStatusBelow400WhateverItSays) {
    for (const int status : {200, 201, 204, 302}) {
        const std::string body = status == 204 ? "" : R"({"success":false,"message":"no"})";
        TestServer server(always(answer(status, "X", body)));
        Client client = clientFor(server);
        auto result = client.get("/x");
        ASSERT_TRUE(result) << status << ": " << result.error().text();
        EXPECT_EQ(*result, body);
    }
}

TEST(ClientTrace, WritesEveryStepInOrderWithTheTokenMasked) {
    TestServer server(always(answer(200, "OK", R"({"success":true})")));
    // A one-character token and a long one both mask to [TOKEN], so the trace never reveals the
    // token's length.
    for (const std::string token : {"x", "a-much-longer-token-0123456789abcdef0123456789abcdef"}) {
        std::string trace;
        Client client = clientFor(server, token);
        client.verbose = true;
        client.traceSink = into(trace);
        ASSERT_TRUE(client.post("/vps/action", nlohmann::json{{"id", "v1"}, {"action", "start"}}));
        // The order is fixed: URL, request body, masked Authorization, status (the code, then the
        // code with its reason), then response body.
        EXPECT_EQ(trace, "[DEBUG] POST " + server.url() + "/vps/action\n"
                                 "[DEBUG] Request body: {\"action\":\"start\",\"id\":\"v1\"}\n"
                                 "[DEBUG] Auth: Bearer [TOKEN]\n"
                                 "[DEBUG] Response status: 200 200 OK\n"
                                 "[DEBUG] Response body: {\"success\":true}\n");
    }
}

TEST(ClientTrace, ShowsCredentialsInAnAnswerAsMasked) {
    // The login poll hands out tokens; a verbose login must not print them.
    const std::string body =
        R"({"success":true,"data":{"access_token" : "eyJhbGciOi\"x\"J9.secret","refresh_token":"r-secret",)"
        R"("email":"a@b.c","note":"access_token"}})";
    // Masking keeps the spaces around the colon and skips past the escaped quote inside the value;
    // "access_token" appearing as a value is left alone.
    TestServer server(always(answer(200, "OK", body)));
    std::string trace;
    Client client = clientFor(server);
    client.verbose = true;
    client.traceSink = into(trace);
    auto raw = client.get("/cli/auth/poll?device_code=d");
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, body);  // the caller still gets the real answer
    EXPECT_EQ(trace, "[DEBUG] GET " + server.url() + "/cli/auth/poll?device_code=d\n"
                             "[DEBUG] Response status: 200 200 OK\n"
                             "[DEBUG] Response body: "
                             R"({"success":true,"data":{"access_token" : "[TOKEN]","refresh_token":"[TOKEN]",)"
                             R"("email":"a@b.c","note":"access_token"}})"
                             "\n");
}

// The decoder reads "ACCESS_TOKEN" or an escaped key as the token field, so
// the trace must hide those too; and a body of many such keys is masked in
// one pass.
TEST(ClientTrace, MasksEveryKeyTheDecoderReadsAsAToken) {
    std::string body = R"({"data":{"ACCESS_TOKEN":"s1","Refresh_Token" :"s2","access\u005ftoken":"s3"},"x":[)";
    std::string want = R"({"data":{"ACCESS_TOKEN":"[TOKEN]","Refresh_Token" :"[TOKEN]","access\u005ftoken":"[TOKEN]"},"x":[)";
    // 20,000 entries of about 30 bytes each make a body of over half a megabyte, every entry with
    // its own token.
    for (int i = 0; i < 20'000; ++i) {
        body += R"({"access_token":"secret-)" + std::to_string(i) + R"("},)";
        want += R"({"access_token":"[TOKEN]"},)";
    }
    body += R"("tail"]})";
    want += R"("tail"]})";
    TestServer server(always(answer(200, "OK", body)));
    std::string trace;
    Client client = clientFor(server);
    client.verbose = true;
    client.traceSink = into(trace);
    ASSERT_TRUE(client.get("/cli/auth/poll?device_code=d"));
    // No "secret" survives anywhere in the trace, not only in the body line.
    EXPECT_EQ(trace.find("secret"), std::string::npos);
    EXPECT_NE(trace.find("[DEBUG] Response body: " + want + "\n"), std::string::npos);
}

// A sink alone does nothing without verbose; the verbose client has no token, so its trace has no
// Auth line.
TEST(ClientTrace, IsSilentWhenNotVerboseAndGoesToTheSinkWhenVerbose) {
    TestServer server(always(answer(200, "OK", "{}")));
    std::string quietTrace;
    Client quiet = clientFor(server, "t");
    quiet.traceSink = into(quietTrace);
    ASSERT_TRUE(quiet.get("/a"));
    std::string buffer;
    Client buffered = clientFor(server);
    buffered.verbose = true;
    buffered.traceSink = into(buffer);
    ASSERT_TRUE(buffered.get("/b"));
    EXPECT_EQ(quietTrace, "");
    EXPECT_EQ(buffer, "[DEBUG] GET " + server.url() + "/b\n"
                      "[DEBUG] Response status: 200 200 OK\n"
                      "[DEBUG] Response body: {}\n");
}

TEST(ClientTrace, ReportsTransportAndBodyFailures) {
    // A port that was free a moment ago: nothing listens there.
    std::uint16_t closedPort;
    {
        boost::asio::io_context io;
        // Port 0 lets the system choose a free port; the acceptor closes at the end of the block,
        // leaving nothing listening there.
        tcp::acceptor probe(io, {tcp::v4(), 0});
        closedPort = probe.local_endpoint().port();
    }
    {
        std::string trace;
        Client client;
        client.baseURL = "http://127.0.0.1:" + std::to_string(closedPort);
        client.verbose = true;
        client.traceSink = into(trace);
        auto result = client.get("/vps/list");
        ASSERT_FALSE(result);
        const std::string want = "GET http://127.0.0.1:" + std::to_string(closedPort) +
                                 "/vps/list: dial tcp 127.0.0.1:" + std::to_string(closedPort) + ": connection refused";
        // The text names the method and URL, then the dial failure in a fixed form.
        EXPECT_EQ(result.error().text(), want);
        // A transport failure carries no APIError, unlike a status error.
        EXPECT_EQ(result.error().detail<APIError>(), nullptr);
        EXPECT_EQ(trace, "[DEBUG] GET http://127.0.0.1:" + std::to_string(closedPort) + "/vps/list\n"
                                 "[DEBUG] HTTP error: " + want + "\n");
    }
    TestServer truncated([](const ReceivedRequest&, int) {
        // Content-Length promises 100 bytes, but only 6 arrive before the close; the status is
        // traced before the body read fails.
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"succ", true};
    });
    std::string trace;
    Client reader = clientFor(truncated);
    reader.verbose = true;
    reader.traceSink = into(trace);
    auto result = reader.get("/x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "GET " + truncated.url() + "/x: connection closed before the whole answer was received");
    EXPECT_EQ(trace, "[DEBUG] GET " + truncated.url() + "/x\n"
                             "[DEBUG] Response status: 200 200 OK\n"
                             "[DEBUG] Read body error: " + result.error().text() + "\n");
}

TEST(ClientRequest, MalformedBaseURLFailsBeforeAnythingIsSent) {
    std::string trace;
    Client client;
    client.baseURL = "api.example.test";
    client.verbose = true;
    client.traceSink = into(trace);
    auto result = client.get("/x");
    ASSERT_FALSE(result);
    // Without a scheme the URL is rejected before any connection; the trace shows only the request
    // line and the creation error.
    EXPECT_EQ(result.error().text(), "parse \"api.example.test/x\": missing protocol scheme");
    EXPECT_EQ(trace, "[DEBUG] GET api.example.test/x\n"
                             "[DEBUG] Request create error: parse \"api.example.test/x\": missing protocol scheme\n");
}

TEST(ClientConnection, SecondRequestReusesTheConnection) {
    TestServer server(always(answer(200, "OK", "{}")));
    Client client = clientFor(server, "t");
    ASSERT_TRUE(client.get("/a"));
    ASSERT_TRUE(client.post("/b", nlohmann::json{{"k", 1}}));
    ASSERT_TRUE(client.del("/c?id=1"));
    EXPECT_EQ(server.requests().size(), 3u);
    // Three methods share one connection; the server and the transport counters agree on one.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(client.transport->connectionsOpened(), 1u);
}

TEST(ClientConnection, ServerThatAsksToCloseGetsANewConnection) {
    TestServer server(always(answer(200, "OK", "{}", "Connection: close\r\n")));
    Client client = clientFor(server);
    ASSERT_TRUE(client.get("/a"));
    ASSERT_TRUE(client.get("/b"));
    // "Connection: close" in the answer makes the client open a second connection for /b.
    EXPECT_EQ(server.connections(), 2);
}

TEST(ClientConnection, IdleConnectionClosedByTheServerIsReplacedTransparently) {
    // The server closes after each answer without saying so beforehand.
    TestServer server([](const ReceivedRequest&, int) { return Reply{answer(200, "OK", "{}"), true}; });
    Client client = clientFor(server);
    ASSERT_TRUE(client.get("/a"));
    std::this_thread::sleep_for(50ms);  // let the close arrive
    auto second = client.post("/b", nlohmann::json{{"k", 1}});
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(server.requests().size(), 2u);
    // The second request goes out on a new connection, with no error shown to the caller.
    EXPECT_EQ(server.connections(), 2);
}

TEST(ClientConnection, RequestDroppedOnAReusedConnectionIsResentOnlyWhenSafe) {
    // The second request is dropped unanswered, as happens when a server
    // closes an idle keep-alive connection just as it is used again.
    auto dropSecond = [](const ReceivedRequest&, int index) {
        // Index 1 is the second request overall; an empty raw reply with close drops it
        // unanswered.
        return index == 1 ? Reply{"", true} : Reply{answer(200, "OK", "{}")};
    };
    {
        TestServer server(dropSecond);
        Client client = clientFor(server);
        ASSERT_TRUE(client.get("/a"));
        auto again = client.get("/b");
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_EQ(server.requests().size(), 3u);  // /a, the dropped /b, /b once more
        // The resend opens a second connection.
        EXPECT_EQ(server.connections(), 2);
    }
    {
        TestServer server(dropSecond);
        Client client = clientFor(server);
        ASSERT_TRUE(client.get("/a"));
        auto order = client.post("/vps/order", nlohmann::json{{"name", "x"}});
        ASSERT_FALSE(order);
        // The dropped POST is reported with this text instead of being retried.
        EXPECT_EQ(order.error().text(), "POST " + server.url() + "/vps/order: server closed the connection without answering");
        EXPECT_EQ(server.requests().size(), 2u);  // a POST is never sent twice
    }
}

TEST(ClientRedirect, SeeOtherTurnsAPostIntoAGetWithoutBody) {
    TestServer server([](const ReceivedRequest& request, int) {
        // A 302 answer to a POST points to a relative Location with a query.
        if (request.target == "/old") return Reply{answer(302, "Found", "", "Location: /new?x=1\r\n")};
        return Reply{answer(200, "OK", R"({"at":"new"})")};
    });
    Client client = clientFor(server, "t");
    auto result = client.post("/old", nlohmann::json{{"a", 1}});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, R"({"at":"new"})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/new?x=1");
    EXPECT_EQ(requests[1].body, "");
    // The body is dropped along with its Content-Length.
    EXPECT_FALSE(requests[1].has("content-length"));
    EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer t");  // same origin
    // The redirect follows on the same kept-alive connection.
    EXPECT_EQ(server.connections(), 1);
}

TEST(ClientRedirect, TemporaryRedirectKeepsMethodAndBody) {
    TestServer server([](const ReceivedRequest& request, int) {
        // "new" is resolved against /api/old, giving /api/new, as the assertions show.
        if (request.target == "/api/old") return Reply{answer(307, "Temporary Redirect", "", "Location: new\r\n")};
        return Reply{answer(200, "OK", "{}")};
    });
    Client client = clientFor(server);
    ASSERT_TRUE(client.post("/api/old", nlohmann::json{{"a", 1}}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/api/new");
    EXPECT_EQ(requests[1].body, R"({"a":1})");
}

// 301, 302 and 303 turn any method except GET and HEAD into a GET without body, and HEAD stays
// HEAD. 307 and 308 repeat the method and body as they were.
TEST(ClientRedirect, OnlyTemporaryAndPermanentRedirectsRepeatAnythingButAFetch) {
    const struct {
        int status;
        const char* method;
        const char* body;  // null: none
        const char* wantMethod;
        const char* wantBody;
    } cases[] = {
        {301, "DELETE", nullptr, "GET", nullptr},
        {302, "DELETE", nullptr, "GET", nullptr},
        {303, "DELETE", nullptr, "GET", nullptr},
        {301, "POST", R"({"a":1})", "GET", nullptr},
        {302, "PUT", R"({"a":1})", "GET", nullptr},
        {303, "POST", R"({"a":1})", "GET", nullptr},
        {301, "GET", nullptr, "GET", nullptr},
        {302, "HEAD", nullptr, "HEAD", nullptr},
        {303, "HEAD", nullptr, "HEAD", nullptr},
        {307, "DELETE", nullptr, "DELETE", nullptr},
        {308, "DELETE", nullptr, "DELETE", nullptr},
        {307, "POST", R"({"a":1})", "POST", R"({"a":1})"},
        {308, "PUT", R"({"a":1})", "PUT", R"({"a":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " after " + c.method);
        TestServer server([&c](const ReceivedRequest&, int index) {
            if (index == 0) return Reply{answer(c.status, "Moved", "", "Location: /new\r\n")};
            return Reply{answer(200, "OK", "")};
        });
        // Drives the transport directly, so methods the Client does not offer, such as PUT and
        // HEAD, can be tried, with the Authorization header given by hand.
        HTTPTransport transport;
        HTTPRequest request{c.method, *net::parseURL(server.url() + "/old"), {{"Authorization", "Bearer t"}}, {}};
        if (c.body != nullptr) request.body = c.body;
        auto response = transport.roundTrip(request);
        ASSERT_TRUE(response) << response.error().text();
        EXPECT_EQ(response->status, 200);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].target, "/new");
        EXPECT_EQ(requests[1].method, c.wantMethod);
        EXPECT_EQ(requests[1].body, c.wantBody == nullptr ? "" : c.wantBody);
        // Content-Length is present exactly when a body is sent again.
        EXPECT_EQ(requests[1].has("content-length"), c.wantBody != nullptr);
        EXPECT_EQ(requests[1].headers.at("authorization"), "Bearer t");  // same origin
    }
}

// Certificate lookup is pointed at the test CA and an empty directory. The server speaks TLS and
// plain HTTP on one port, and the Location reuses the Host header with http, so only the scheme
// changes.
TEST(ClientRedirect, DowngradeToHTTPOnTheSameHostAndPortDropsTheTokenAndTheTLSConnection) {
    const test::TestPKI pki;
    test::ScopedEnv file("SSL_CERT_FILE", pki.path("ca.pem"));
    test::ScopedEnv dir("SSL_CERT_DIR", pki.emptyDir());
    TestServer server(
        [](const ReceivedRequest& request, int) {
            if (request.target == "/start") {
                return Reply{answer(302, "Found", "", "Location: http://" + request.headers.at("host") + "/next\r\n")};
            }
            return Reply{answer(200, "OK", R"({"at":"plain"})")};
        },
        test::HostileServer::TLS{
            .certificate = pki.path("server.pem"), .key = pki.path("server.key"), .plainToo = true});
    Client client = clientFor(server, "s3cr3t-token");
    // Overridden because TestServer::url always says http.
    client.baseURL = "https://127.0.0.1:" + std::to_string(server.port());
    auto result = client.get("/start");
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, R"({"at":"plain"})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].secure);
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer s3cr3t-token");
    EXPECT_FALSE(requests[1].secure) << "a TLS connection carried a request for http";
    EXPECT_EQ(requests[1].target, "/next");
    EXPECT_FALSE(requests[1].has("authorization")) << "the token went out over plain HTTP";
    // The downgraded request cannot reuse the TLS connection, so a second one is opened.
    EXPECT_EQ(server.connections(), 2);
}

TEST(ClientHeaders, ValueWithCROrLFOrNULIsRefusedBeforeAnythingIsSent) {
    TestServer server(always(answer(200, "OK", "{}")));
    const std::string tokens[] = {"tok\r\nX-Injected: 1", "tok\nX-Injected: 1", "tok\rX-Injected: 1",
                                  std::string("tok\0X-Injected: 1", 17)};
    for (const auto& token : tokens) {
        // Dumping as JSON escapes the control characters, so the trace label stays readable.
        SCOPED_TRACE(nlohmann::json(token).dump());
        Client client = clientFor(server, token);
        auto result = client.get("/x");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(),
                  "GET " + server.url() + "/x: invalid value for header \"Authorization\": contains CR, LF or NUL");
    }
    HTTPTransport transport;
    // The same check covers any header, not just Authorization; the injected value here would
    // otherwise split into a second request.
    auto other = transport.roundTrip({"GET", *net::parseURL(server.url() + "/y"), {{"X-Note", "a\r\n\r\nGET /z"}}, {}});
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().text(), "GET " + server.url() + "/y: invalid value for header \"X-Note\": contains CR, LF or NUL");
    // Rejection happens before connecting, so the server never sees a connection.
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST(ClientRedirect, NeverSendsTheTokenToAnotherOriginNorShowsItInErrors) {
    TestServer elsewhere([](const ReceivedRequest& request, int) {
        // Each answer redirects to the request's own target plus "x", so the chain never ends by
        // itself.
        return Reply{answer(302, "Found", "", "Location: " + request.target + "x\r\n")};  // forever
    });
    TestServer origin([&elsewhere](const ReceivedRequest&, int) {
        // Sends the client to another origin with the token in the query, which the final error
        // must show masked.
        return Reply{answer(308, "Permanent Redirect", "", "Location: " + elsewhere.url() + "/p?token=s3cr3t-tok\r\n")};
    });
    Client client = clientFor(origin, "s3cr3t-tok");
    auto result = client.get("/start");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().text().find("stopped after 10 redirects"), std::string::npos) << result.error().text();
    EXPECT_EQ(result.error().text().find("s3cr3t-tok"), std::string::npos) << result.error().text();
    EXPECT_NE(result.error().text().find("token=[TOKEN]"), std::string::npos) << result.error().text();
    EXPECT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(origin.requests()[0].headers.at("authorization"), "Bearer s3cr3t-tok");
    const auto moved = elsewhere.requests();
    // One request to origin and ten to elsewhere before the limit stops the chain.
    EXPECT_EQ(moved.size(), 10u);
    for (const auto& request : moved) EXPECT_FALSE(request.has("authorization")) << request.target;
}

TEST(ClientBadAnswers, NeverCrashOrHang) {
    TransportSettings quick;
    // A 400 ms timeout and a 1 KiB body limit keep each bad case short.
    quick.timeout = 400ms;
    quick.maxBodyBytes = 1024;
    const struct {
        const char* name;
        Reply reply;
        const char* wantSuffix;
    } cases[] = {
        {"announced more than sent", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\":", true},
         "connection closed before the whole answer was received"},
        {"announced more, then silence", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\":"},
         "request timed out after 400ms"},
        {"slow answer", {answer(200, "OK", "{}"), false, 1500ms}, "request timed out after 400ms"},
        {"too large by length", {answer(200, "OK", std::string(2000, ' '))}, "answer larger than 1024 bytes"},
        {"too large, chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + std::string(2000, ' ') + "\r\n0\r\n\r\n"},
         "answer larger than 1024 bytes"},
        {"too large, until close", {"HTTP/1.1 200 OK\r\n\r\n" + std::string(2000, ' '), true},
         "answer larger than 1024 bytes"},
        {"dropped", {"", true}, "server closed the connection without answering"},
        {"status line only, then close", {"HTTP/1.1 200 OK\r\n", true},
         "connection closed before the whole answer was received"},
        {"not HTTP", {"hello there\r\n\r\n", true}, "malformed answer: bad version"},
        {"status under 100", {"HTTP/1.1 099 Odd\r\nContent-Length: 2\r\n\r\n{}"}, "malformed answer: bad status"},
        {"bad chunk", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", true}, "malformed answer: bad chunk"},
        {"interim answers without end",
         {[] {
              std::string flood;
              // Seventeen 100 Continue answers are one more than the 16 interim answers allowed.
              for (int i = 0; i < 17; ++i) flood += "HTTP/1.1 100 Continue\r\n\r\n";
              return flood + answer(200, "OK", "{}");
          }()},
         "malformed answer: more than 16 interim answers"},
        {"gzip nobody asked for", {answer(200, "OK", "\x1f\x8b\x08", "Content-Encoding: gzip\r\n")},
         "answer in content encoding \"gzip\", which korvel did not ask for"},
        {"coding named with escapes", {answer(500, "Oops", "{}", "Content-Encoding: br\xc2\x9b" "2J\r\n")},
         "answer in content encoding \"br\\u009b2J\", which korvel did not ask for"},
    };
    for (const auto& c : cases) {
        // c is captured by reference and its reply is copied for each request; cases outlive their
        // servers within each iteration.
        TestServer server([&c](const ReceivedRequest&, int) { return c.reply; });
        Client client = clientFor(server, "", quick);
        const auto started = std::chrono::steady_clock::now();
        auto result = client.get("/x");
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().text(), "GET " + server.url() + "/x: " + c.wantSuffix) << c.name;
        // 1200 ms is three times the timeout but shorter than the 1500 ms slow reply, so waiting
        // on the server would fail this check.
        EXPECT_LT(took, 1200ms) << c.name;  // bounded by the limit, not by the server
    }
}

TEST(ClientRequest, AnIdentityContentCodingIsTheBodyAsItIs) {
    // The coding name matches regardless of case and surrounding spaces.
    TestServer server(always(answer(200, "OK", R"({"ok":true})", "Content-Encoding:  Identity \r\n")));
    Client client = clientFor(server);
    auto result = client.get("/x");
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, R"({"ok":true})");
}

TEST(ClientRequest, BaseURLWithAQueryOrAPasswordSendsNothingAndShowsNoPassword) {
    TestServer server(always(answer(200, "OK", "{}")));
    const std::string hostPort = server.url().substr(server.url().find("://") + 3);
    // A base with a query, a fragment or a user and password is rejected before anything is sent.
    for (const std::string& base : {server.url() + "?x=1", server.url() + "#f", "http://me:pa55word@" + hostPort}) {
        std::string trace;
        Client client;
        client.baseURL = base;
        client.verbose = true;
        client.traceSink = into(trace);
        auto result = client.get("/vps/list");
        ASSERT_FALSE(result) << base;
        // The password appears neither in the error nor in the trace.
        EXPECT_EQ((result.error().text() + trace).find("pa55word"), std::string::npos) << result.error().text() << trace;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(ClientRequest, InterimAnswersBeforeTheRealOneAreSkipped) {
    TestServer server(always("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n" +
                             answer(200, "OK", R"({"ok":true})")));
    Client client = clientFor(server);
    auto result = client.get("/x");
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, R"({"ok":true})");
}

TEST(ClientBadAnswers, BodyOfAnySizeUpToTheLimitAndAnyBytesArriveWhole) {
    TransportSettings small;
    small.maxBodyBytes = 1024;
    // A body of exactly the limit is accepted, so the limit counts bytes inclusively.
    const std::string exact(1024, 'x');
    // Non-UTF-8 bytes and a NUL come back unchanged.
    const std::string binary("\xff\xfe{\x00}", 5);
    for (const std::string& body : {exact, binary}) {
        TestServer server(always(answer(200, "OK", body)));
        Client client = clientFor(server, "", small);
        auto result = client.get("/x");
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(*result, body);
    }
}

TEST(ClientConstruction, NewClientWithoutLoginHasNoTokenAndTheAuthenticatedOneRefuses) {
    test::TempDir home;
    const char* oldHome = std::getenv("HOME");
    // HOME is restored before any ASSERT, because a failing ASSERT returns early and would leave
    // the process environment changed.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("KORVEL_API_URL", "http://127.0.0.1:9/api", 1);
    auto client = newClient();
    auto authenticated = newAuthenticatedClient();
    // Written after both clients were made, so neither one read it.
    test::writeFile(home.path() + "/.korvel/credentials", "{\"access_token\":\"tok\"}");
    ::unsetenv("KORVEL_API_URL");
    ::setenv("HOME", savedHome.c_str(), 1);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->token, "");
    EXPECT_EQ(client->baseURL, "http://127.0.0.1:9/api");
    EXPECT_FALSE(client->verbose);
    ASSERT_NE(client->transport, nullptr);
    ASSERT_FALSE(authenticated);
    EXPECT_EQ(authenticated.error().text(), "not authenticated. Run 'korvel auth' to login");
}

TEST(ClientConstruction, OwnConnectionKeepsTheSettingsButNotTheConnection) {
    TestServer server(always(answer(200, "OK", "{}")));
    Client client = clientFor(server, "t");
    client.verbose = true;
    std::string trace;
    client.traceSink = into(trace);
    ASSERT_TRUE(client.get("/a"));
    // The copy keeps base URL, token and verbose flag but gets its own transport.
    Client other = client.withOwnConnection();
    EXPECT_EQ(other.baseURL, client.baseURL);
    EXPECT_EQ(other.token, "t");
    EXPECT_TRUE(other.verbose);
    ASSERT_NE(other.transport, client.transport);
    std::string otherTrace;
    other.traceSink = into(otherTrace);  // each thread brings its own buffer
    // Both clients send at once from two threads; each opens exactly one connection of its own.
    std::thread worker([&] { ASSERT_TRUE(other.get("/b")); });
    ASSERT_TRUE(client.get("/c"));
    worker.join();
    // The worker's trace begins with its own request line, so nothing from the main thread landed
    // in its buffer.
    EXPECT_EQ(otherTrace.find("[DEBUG] GET " + server.url() + "/b\n"), 0u);
    EXPECT_EQ(client.transport->connectionsOpened(), 1u);
    EXPECT_EQ(other.transport->connectionsOpened(), 1u);
}

}  // namespace
}  // namespace korvel::api

// korvel-sandbox over real loopback HTTP(S), driven by a small client of
// the test's own so these tests do not lean on the code they help to test.
#include <utility>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using nlohmann::json;
using korvel::test::SandboxProcess;
using korvel::test::TempDir;

// Id of a VPS that the sandbox's default seed must hold; the power-action tests stop it, then
// delete it.
constexpr const char* webProd = "3f2a9c1e-5b7d-4e8a-9c21-0d6b7e4f1a01";
// Id of a second seeded VPS; the power test starts it and expects its listed status to become
// "RUNNING".
constexpr const char* dbStaging = "8b1d4f60-2c3e-4a7b-b5d9-6e0f1c2a3b02";

// Status code and raw body of one HTTP answer, kept as text so tests can check bodies that are not
// JSON, such as scripted faults and truncated replies.
struct Reply {
    int status = 0;
    std::string body;
    // Parses without exceptions: a body that is not JSON yields a discarded value, so a comparison
    // fails instead of aborting the test.
    json parsed() const { return json::parse(body, nullptr, false); }
};

std::string portOf(const std::string& url) {
    return url.substr(url.rfind(':') + 1);
}

// One keep-alive connection to a plain-HTTP sandbox.
class Connection {
public:
    explicit Connection(const std::string& url) : stream_(io_) {
        tcp::resolver resolver(io_);
        stream_.connect(resolver.resolve("127.0.0.1", portOf(url)));
    }

    // Writes one request and blocks until the whole answer is read. An empty token sends no
    // Authorization header at all, which the request-log checks rely on.
    Reply send(const std::string& method, const std::string& target, const std::string& body = "",
               const std::string& token = "") {
        // The 11 selects HTTP/1.1, so keep-alive is the default and the connection can carry the
        // next request.
        http::request<http::string_body> request(http::string_to_verb(method), target, 11);
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::content_type, "application/json");
        if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
        request.keep_alive(true);
        request.body() = body;
        // Sets the framing headers from the body, so the server can tell where this request ends
        // on the shared connection.
        request.prepare_payload();
        http::write(stream_, request);
        http::response_parser<http::string_body> parser;
        // Raised to 64 MiB so large lists, such as the 12,000-VPS state, can be read; a larger
        // answer makes the read throw.
        parser.body_limit(64 << 20);
        // The member buffer keeps any bytes read past this answer, so they are not lost before the
        // next read on the same stream.
        http::read(stream_, buffer_, parser);
        return {static_cast<int>(parser.get().result_int()), parser.get().body()};
    }

private:
    // Declared before stream_ because members are built in declaration order and stream_ is
    // constructed from io_.
    asio::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

// Opens a fresh connection for one request and closes it when the Connection goes out of scope.
// Passing withToken = false sends the request unauthenticated.
Reply once(const SandboxProcess& sandbox, const std::string& method, const std::string& target,
           const std::string& body = "", bool withToken = true) {
    Connection connection(sandbox.url());
    return connection.send(method, target, body, withToken ? sandbox.token() : "");
}

// Writes raw bytes and reads whatever comes back until the sandbox closes
// the connection (or ten seconds pass).
std::string rawExchange(const std::string& url, const std::string& bytes) {
    // A plain socket, not beast, so malformed or oversized bytes reach the sandbox exactly as
    // written.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(portOf(url))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure it returns a marker text that cannot match any expected status-line prefix, nor
    // the empty string the drop test expects.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    // Loops because send may accept only part of the buffer. MSG_NOSIGNAL turns a write to a
    // connection the server already closed into an error instead of SIGPIPE.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // Stops sending on error; the server may already have answered, for example with 413
        // before the whole body arrived, so the reply is still read.
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads until the peer closes or ten seconds pass. A server that keeps the connection open
    // therefore costs the full ten seconds, returning whatever arrived.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 100 ms per round so the deadline is checked often; a timeout just tries
        // again.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the sandbox closed the connection, which ends the reply; an error also ends
        // it.
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return received;
}

// Builds the request by hand for rawExchange, with no Connection: close header, so the reply ends
// only when the server closes or the timeout passes.
std::string getRequest(const std::string& target, const std::string& token) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
}

// Looks up one VPS by id in the "data" array of a list answer. It returns "(missing)" when the id
// is absent, and an empty string when the entry has no status.
std::string statusOfVPS(const json& list, const std::string& id) {
    for (const auto& vps : list) {
        if (vps.value("id", "") == id) return vps.value("status", "");
    }
    return "(missing)";
}

TEST(Sandbox, BearerTokenGuardsEveryEndpointAndIsNeverShown) {
    SandboxProcess sandbox;
    // All five requests share one connection, which also shows a 401 answer does not close it.
    Connection connection(sandbox.url());

    const Reply missing = connection.send("GET", "/vps/list");
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.parsed().value("success", true), false);
    EXPECT_FALSE(missing.parsed().value("error", "").empty());
    EXPECT_EQ(connection.send("GET", "/credits/balance", "", "wrong-token").status, 401);
    EXPECT_EQ(connection.send("POST", "/vps/order", "{}", "wrong-token").status, 401);

    const Reply list = connection.send("GET", "/vps/list", "", sandbox.token());
    ASSERT_EQ(list.status, 200);
    EXPECT_TRUE(list.parsed().at("success").get<bool>());
    // The default seed is expected to list at least five VPS.
    EXPECT_GE(list.parsed().at("data").size(), 5u);

    const Reply unknown = connection.send("GET", "/vps/nothing-here", "", sandbox.token());
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.parsed(), json({{"success", false}, {"error", "not found"}}));

    const json requests = sandbox.requests();
    // In order, the log holds: no token, wrong token on the balance call, wrong token on the
    // order, valid list, and unknown path.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_FALSE(requests[0]["headers"].contains("Authorization"));
    // A wrong token is logged as "[TOKEN]" and a valid one as "[VALID]", so the log shows which
    // case occurred without showing the value.
    EXPECT_EQ(requests[1]["headers"]["Authorization"], "Bearer [TOKEN]");
    EXPECT_EQ(requests[3]["headers"]["Authorization"], "Bearer [VALID]");
    EXPECT_EQ(requests[3]["target"], "/vps/list");
    EXPECT_EQ(requests[2]["body"], "{}");
    // Neither the real token nor the wrong one may appear anywhere in the request log or the
    // server log.
    for (const std::string& secret : {sandbox.token(), std::string("wrong-token")}) {
        EXPECT_EQ(requests.dump().find(secret), std::string::npos) << secret;
        EXPECT_EQ(sandbox.log().find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(sandbox.log().find("GET /vps/list 200"), std::string::npos) << sandbox.log();
}

TEST(Sandbox, PowerActionsChangeTheListedStatus) {
    SandboxProcess sandbox;
    Connection connection(sandbox.url());
    const std::string token = sandbox.token();
    // Each action is a POST with a JSON body naming the action word and the VPS id.
    const auto action = [&](const std::string& id, const std::string& word) {
        return connection.send("POST", "/vps/action", json{{"action", word}, {"id", id}}.dump(), token);
    };

    const Reply stop = action(webProd, "stop");
    ASSERT_EQ(stop.status, 200) << stop.body;
    EXPECT_TRUE(stop.parsed().at("success").get<bool>());
    EXPECT_EQ(statusOfVPS(connection.send("GET", "/vps/list", "", token).parsed()["data"], webProd), "STOPPED");

    // Repeating an action is not an HTTP error: the answer is 200 with success false and a
    // message.
    const Reply again = action(webProd, "stop");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.parsed(), json({{"success", false}, {"message", "VPS is already stopped"}}));

    ASSERT_EQ(action(dbStaging, "start").status, 200);
    EXPECT_EQ(statusOfVPS(connection.send("GET", "/vps/list", "", token).parsed()["data"], dbStaging), "RUNNING");

    const Reply unknownAction = action(webProd, "reboot");
    EXPECT_EQ(unknownAction.status, 400);
    EXPECT_EQ(unknownAction.parsed().value("error", ""), "unknown action: reboot");
    // An unknown id gives 404, distinct from the 400 given for an unknown action word.
    EXPECT_EQ(action("no-such-id", "start").status, 404);

    // Deletion takes the id in the query string; afterwards the VPS is gone from the list
    // entirely.
    ASSERT_EQ(connection.send("DELETE", std::string("/vps/delete?id=") + webProd, "", token).status, 200);
    EXPECT_EQ(statusOfVPS(connection.send("GET", "/vps/list", "", token).parsed()["data"], webProd), "(missing)");
}

TEST(Sandbox, OrdersPayFromCreditsOrAnswerWithAnInvoice) {
    SandboxProcess sandbox;
    // This spec costs 70,000 credits, which the seeded balance of 250,000 covers.
    const json order = {{"bandwidth", 20}, {"cpu", 2},       {"image", "debian:12"}, {"name", "DevBox"},
                        {"pay_method", "credits"}, {"ram", 2048}, {"region", "ID-BANTEN-02"}, {"storage", 20}};

    const Reply paid = once(sandbox, "POST", "/vps/order", order.dump());
    ASSERT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(paid.parsed()["data"]["status"], "provisioning");
    EXPECT_EQ(paid.parsed()["data"]["price"], 70000);
    // A snapshot of the sandbox state, taken before the VPS finishes being created; it is edited
    // below and written back.
    json state = sandbox.state();
    EXPECT_EQ(state["account"]["balance"], 250000 - 70000);
    EXPECT_EQ(state["transactions"][0]["type"], "spend");
    EXPECT_EQ(state["transactions"][0]["balance_after"], 180000);
    EXPECT_EQ(state["vps"].back()["name"], "DevBox");
    // Created a few seconds later, or at once through the control call;
    // meanwhile it takes no power actions.
    const std::string id = state["vps"].back()["id"];
    EXPECT_EQ(state["vps"].back()["status"], "CREATING");
    // While it is being created, a VPS refuses power actions with a 200 answer carrying success
    // false.
    EXPECT_EQ(once(sandbox, "POST", "/vps/action", json{{"action", "start"}, {"id", id}}.dump()).parsed(),
              (json{{"success", false}, {"message", "VPS is still being created"}}));
    // The control call finishes creation at once, so the test need not wait for the timed
    // transition.
    EXPECT_EQ(once(sandbox, "POST", "/__sandbox/provision").status, 200);
    EXPECT_EQ(sandbox.state()["vps"].back()["status"], "RUNNING");

    // A balance of 1,000 is below the 70,000 price, which forces the invoice path for the next
    // order.
    state["account"]["balance"] = 1000;
    sandbox.setState(state);
    json second = order;
    second["name"] = "DevBox2";
    const Reply invoiced = once(sandbox, "POST", "/vps/order", second.dump());
    ASSERT_EQ(invoiced.status, 200);
    EXPECT_EQ(invoiced.parsed()["data"]["invoice_url"].get<std::string>().rfind("https://", 0), 0u);
    // The invoiced order adds no VPS and spends nothing; payment stays pending behind the https
    // invoice link.
    EXPECT_EQ(sandbox.state()["vps"].size(), state["vps"].size());
    EXPECT_EQ(sandbox.state()["account"]["balance"], 1000);

    // "DevBox" already exists from the paid order, so ordering the same name again is a conflict.
    EXPECT_EQ(once(sandbox, "POST", "/vps/order", order.dump()).status, 409);  // name taken
    EXPECT_EQ(once(sandbox, "POST", "/vps/order", "not json").status, 400);
}

TEST(Sandbox, EachFaultKindMisbehavesAsScripted) {
    SandboxProcess sandbox;
    const std::string token = sandbox.token();

    // A fault with a status and a body replaces the whole answer, so the body need not be JSON.
    sandbox.setFaults(json::array({{{"path", "/vps/list"}, {"status", 500}, {"body", "oops, not json"}}}));
    Reply scripted = once(sandbox, "GET", "/vps/list");
    EXPECT_EQ(scripted.status, 500);
    EXPECT_EQ(scripted.body, "oops, not json");
    EXPECT_EQ(once(sandbox, "GET", "/credits/balance").status, 200) << "other paths are untouched";

    // A delay-only fault keeps the normal answer and only holds it back for at least 400 ms.
    sandbox.setFaults(json::array({{{"method", "GET"}, {"path", "/vps/list"}, {"delay_ms", 400}}}));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(once(sandbox, "GET", "/vps/list").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));

    sandbox.setFaults(json::array({{{"path", "/vps/list"}, {"drop", true}}}));
    // A drop fault closes the connection without writing a byte, so the raw exchange reads
    // nothing.
    EXPECT_EQ(rawExchange(sandbox.url(), getRequest("/vps/list", token)), "");

    sandbox.setFaults(json::array({{{"path", "/vps/list"}, {"truncate", true}}}));
    // A truncate fault sends a normal head but cuts the body short and closes the connection.
    const std::string truncated = rawExchange(sandbox.url(), getRequest("/vps/list", token));
    ASSERT_EQ(truncated.rfind("HTTP/1.1 200", 0), 0u) << truncated;
    const auto lengthAt = truncated.find("Content-Length: ");
    ASSERT_NE(lengthAt, std::string::npos);
    // The offset of 16 skips the header name and its space; stoul stops at the "\r" that follows
    // the number.
    const std::size_t announced = std::stoul(truncated.substr(lengthAt + 16));
    // Counts every byte after the blank line that ends the head; all of them are body.
    const std::size_t bodyBytes = truncated.size() - (truncated.find("\r\n\r\n") + 4);
    EXPECT_LT(bodyBytes, announced);
    EXPECT_GT(bodyBytes, 0u);

    // body_size pads the normal answer to exactly 3 MiB while it still begins with the usual JSON.
    sandbox.setFaults(json::array({{{"path", "/vps/list"}, {"body_size", 3 << 20}}}));
    const Reply big = once(sandbox, "GET", "/vps/list");
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.body.size(), std::size_t{3} << 20);
    EXPECT_EQ(big.body.rfind("{\"success\":true", 0), 0u);

    // "times" and "after" on the same path: two 503s after one normal answer, then normal again.
    sandbox.setFaults(json::array({{{"path", "/vps/list"}, {"after", 1}, {"times", 2}, {"status", 503}}}));
    std::vector<int> statuses;
    // Each call opens its own connection, so the fault counters follow requests, not connections.
    for (int i = 0; i < 4; ++i) statuses.push_back(once(sandbox, "GET", "/vps/list").status);
    EXPECT_EQ(statuses, (std::vector<int>{200, 503, 503, 200}));

    sandbox.setFaults(json::array({{{"path", "/vps/list"}, {"status", 500}}}));
    // Clearing removes the fault just set, and the next list answers normally.
    sandbox.clearFaults();
    EXPECT_EQ(once(sandbox, "GET", "/vps/list").status, 200);

    // A misspelt fault key is refused with 400, and the answer names the unknown key.
    const Reply typo = once(sandbox, "POST", "/__sandbox/faults", R"([{"path":"/vps/list","stauts":500}])");
    EXPECT_EQ(typo.status, 400);
    EXPECT_NE(typo.body.find("stauts"), std::string::npos);
}

TEST(Sandbox, DeviceLoginGrantsAtTheFirstPollUnlessScripted) {
    SandboxProcess sandbox;
    // Starts a device login without a token, checks the fields a client shows to the user, and
    // returns the device code to poll with.
    const auto startLogin = [&] {
        const Reply init = once(sandbox, "POST", "/cli/auth/init", "", false);
        EXPECT_EQ(init.status, 200);
        const json data = init.parsed()["data"];
        EXPECT_FALSE(data.value("user_code", "").empty());
        EXPECT_FALSE(data.value("verification_url", "").empty());
        EXPECT_GT(data.value("expires_in", 0), 0);
        return data.value("device_code", "");
    };
    const auto poll = [&](const std::string& code) {
        return once(sandbox, "GET", "/cli/auth/poll?device_code=" + code, "", false).parsed();
    };

    // With no fault scripted, the first poll already grants an access token.
    const json granted = poll(startLogin());
    ASSERT_TRUE(granted.value("success", false)) << granted;
    const std::string issued = granted["data"].value("access_token", "");
    ASSERT_FALSE(issued.empty());
    EXPECT_EQ(granted["data"]["email"], "demo@korvel.test");
    Connection connection(sandbox.url());
    // The issued token authenticates API calls just as the sandbox's own token does.
    const Reply me = connection.send("GET", "/auth/me", "", issued);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.parsed()["data"], json({{"id", 1}, {"email", "demo@korvel.test"}, {"role", "user"}}));
    EXPECT_EQ(sandbox.log().find(issued), std::string::npos);

    // With "times" set to 2, the first two polls get the scripted pending answer and the third one
    // reaches the normal grant.
    sandbox.setFaults(json::array(
        {{{"path", "/cli/auth/poll"}, {"times", 2}, {"body", R"({"success":false,"error":"authorization_pending"})"}}}));
    const std::string code = startLogin();
    EXPECT_EQ(poll(code).value("error", ""), "authorization_pending");
    EXPECT_EQ(poll(code).value("error", ""), "authorization_pending");
    EXPECT_TRUE(poll(code).value("success", false));

    // A device code the sandbox never issued is answered with "expired_token".
    EXPECT_EQ(poll("never-issued").value("error", ""), "expired_token");
}

TEST(Sandbox, DelayedAnswerDoesNotHoldUpOtherConnections) {
    SandboxProcess sandbox;
    sandbox.setFaults(json::array({{{"path", "/vps/list"}, {"delay_ms", 3000}}}));
    // Runs the slow request on its own thread so the main thread can send another one while it
    // waits.
    auto slow = std::async(std::launch::async, [&] { return once(sandbox, "GET", "/vps/list"); });
    // Give the slow request time to arrive, then ask something else.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(once(sandbox, "GET", "/auth/me").status, 200);
    // A zero-wait timeout means the slow answer was still pending after the quick one came back,
    // so the delay did not block other connections.
    EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the quick answer came only after the delayed one";
    // Waits for the delayed answer, which still arrives intact with status 200.
    EXPECT_EQ(slow.get().status, 200);
}

// Benchmarks load accounts of 100,000 VPS: a control request may be far
// larger than any request of the API, though not without a bound.
TEST(Sandbox, ControlRequestsCarryLargeStatesAndStillHaveALimit) {
    SandboxProcess sandbox;
    nlohmann::json state{{"vps", nlohmann::json::array()}};
    // 12,000 entries are enough to push the state past 1 MiB, the body limit the API routes
    // enforce in the next test.
    for (int i = 0; i < 12'000; ++i) {
        state["vps"].push_back({{"id", "id-" + std::to_string(i)}, {"name", "vm-" + std::to_string(i)},
                                {"status", "RUNNING"}, {"expired_at", "2027-01-15T10:00:00Z"},
                                {"domain", "vm-" + std::to_string(i) + ".korvel.app"}});
    }
    ASSERT_GT(state.dump().size(), std::size_t{1} << 20);
    sandbox.setState(state);
    const Reply list = once(sandbox, "GET", "/vps/list");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(nlohmann::json::parse(list.body)["data"].size(), 12'000u);

    const std::string tooLarge = "POST /__sandbox/state HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                 std::to_string((std::uint64_t{256} << 20) + 1) + "\r\n\r\n{";
    EXPECT_EQ(rawExchange(sandbox.url(), tooLarge).rfind("HTTP/1.1 413", 0), 0u);
}

TEST(Sandbox, SurvivesMalformedOversizedAndAbandonedRequests) {
    SandboxProcess sandbox;
    const std::string token = sandbox.token();

    // A request line that is not HTTP is answered with 400, not a dropped connection.
    EXPECT_EQ(rawExchange(sandbox.url(), "HELLO THERE\r\n\r\n").rfind("HTTP/1.1 400", 0), 0u);
    // 5,000 control bytes are rejected the same way.
    EXPECT_EQ(rawExchange(sandbox.url(), std::string(5000, '\x01') + "\r\n\r\n").rfind("HTTP/1.1 400", 0), 0u);

    // A header of 100 KiB gets 431; no token is sent, so the size check comes before
    // authentication.
    const std::string hugeHeader = "GET /vps/list HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100 << 10, 'a') + "\r\n\r\n";
    EXPECT_EQ(rawExchange(sandbox.url(), hugeHeader).rfind("HTTP/1.1 431", 0), 0u);

    // One byte over 1 MiB on an API route gets 413, while the control route above accepted more
    // than that.
    const std::string body((1 << 20) + 1, ' ');
    const std::string oversized = "POST /vps/order HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(rawExchange(sandbox.url(), oversized).rfind("HTTP/1.1 413", 0), 0u);

    // Half a request, then the client goes away.
    {
        // Announces a 100-byte body, sends only four bytes of it, then closes.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(portOf(sandbox.url()))));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string half = "POST /vps/order HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"na";
        ASSERT_GT(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), 0);
        ::close(fd);
    }

    // The sandbox still serves after the abandoned request, and its list agrees with the state it
    // reports.
    const Reply after = once(sandbox, "GET", "/vps/list");
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(sandbox.state()["vps"].size(), after.parsed()["data"].size());
}

TEST(Sandbox, ServesHTTPSWithTheGivenCertificate) {
    TempDir dir;
    const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    const auto made = korvel::test::runProgram(
        "/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                             "-keyout", key, "-out", cert});
    ASSERT_EQ(made.status, 0) << made.err;

    // Supplying both the certificate and the key switches the listener to https.
    SandboxProcess sandbox({"--tls-cert", cert, "--tls-key", key});
    ASSERT_EQ(sandbox.url().rfind("https://127.0.0.1:", 0), 0u) << sandbox.url();

    // A verifying client: the sandbox must present exactly this certificate.
    asio::io_context io;
    // The context trusts only the new certificate; with verify_peer, any other certificate makes
    // the handshake throw.
    asio::ssl::context context(asio::ssl::context::tls_client);
    context.load_verify_file(cert);
    context.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(io, context);
    stream.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
    tcp::resolver resolver(io);
    beast::get_lowest_layer(stream).connect(resolver.resolve("127.0.0.1", portOf(sandbox.url())));
    stream.handshake(asio::ssl::stream_base::client);
    beast::flat_buffer buffer;
    // The one flat buffer is kept across both reads, as on a plain keep-alive connection.
    for (int i = 0; i < 2; ++i) {  // twice over one connection: keep-alive holds under TLS too
        http::request<http::empty_body> request(http::verb::get, "/credits/balance", 11);
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::authorization, "Bearer " + sandbox.token());
        http::write(stream, request);
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        EXPECT_EQ(response.result_int(), 200u);
        EXPECT_EQ(json::parse(response.body())["data"]["balance"], 250000);
    }
    // Only the two balance calls are logged; the request-log call reaches the sandbox over TLS as
    // well.
    EXPECT_EQ(sandbox.requests().size(), 2u);  // control calls over TLS as well
}

TEST(Sandbox, StopsWhenItsStandardInputCloses) {
    // timeout(1) turns a sandbox that ignores the end of its input into a failure instead of a hang.
    const auto run = korvel::test::runProgram("/usr/bin/timeout", {"20", KORVEL_SANDBOX_BINARY, "--port", "0",
                                                                   "--exit-on-stdin-eof", "--seed", "empty"});
    // The sandbox must exit by itself with status 0 once its input ends; a hang instead ends in
    // timeout's non-zero status.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("korvel-sandbox listening on http://127.0.0.1:", 0), 0u) << run.out;
    // Only the listening line is printed on standard output.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

TEST(Sandbox, CommandLineMistakesAreRefused) {
    // The help text must name every option, both named control routes and an examples section.
    const auto help = korvel::test::runProgram(KORVEL_SANDBOX_BINARY, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--port", "--address", "--tls-cert", "--tls-key", "--token", "--seed", "--state",
                               "--fault", "--faults", "--exit-on-stdin-eof", "--allow-shell", "--exec-timeout",
                               "--transition-time", "/__sandbox/timing", "/__sandbox/outcome", "EXAMPLES"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // Each case must be refused: a non-loopback address, a port above 65535, an unknown seed, a
    // fault with an unknown key, a certificate without a key, an unknown flag, a zero exec
    // timeout, and a transition time below zero or above 3600.
    const std::vector<std::vector<std::string>> wrong = {
        {"--address", "0.0.0.0"}, {"--address", "192.168.1.10"}, {"--port", "70000"}, {"--seed", "huge"},
        {"--fault", "{\"path\":\"/x\",\"nope\":1}"}, {"--tls-cert", "only-cert.pem"}, {"--bogus"},
        {"--exec-timeout", "0"}, {"--transition-time", "-1"}, {"--transition-time", "3601"}};
    for (const auto& args : wrong) {
        const auto r = korvel::test::runProgram(KORVEL_SANDBOX_BINARY, args);
        // Status 2 marks a usage error; nothing reaches standard output, and standard error starts
        // with the program's name.
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err.rfind("korvel-sandbox: ", 0), 0u) << r.err;
    }
}

}  // namespace

/*
 * Runs the API client against a real sandbox server process and checks both what goes over the
 * wire and how each answer or broken delivery becomes an error. clientOf aims a Client at a
 * sandbox and gives it its own HTTPTransport, so each test's connection count and timeout come
 * only from the settings it passes. sandbox.requests() then shows what the server received, and
 * setFaults makes the next answers fail in chosen ways. The TLS tests start the sandbox with a
 * certificate from a suite-wide TestPKI. They choose the trusted roots through SSL_CERT_FILE and
 * SSL_CERT_DIR, set before the client is built.
 */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <utility>
#include <boost/asio.hpp>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "api/client.hpp"
#include "api/http_transport.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"
#include "scoped_env.hpp"
#include "test_pki.hpp"

namespace korvel::api {
namespace {

using korvel::test::ScopedEnv;

using namespace std::chrono_literals;
using test::SandboxProcess;
using test::TestPKI;

// Gives each client a fresh HTTPTransport, so connectionsOpened counts only this client's
// connections. settings defaults to a value-initialised TransportSettings, and the token is taken
// by value and moved into the client.
Client clientOf(const SandboxProcess& sandbox, std::string token, TransportSettings settings = {}) {
    Client client;
    client.baseURL = sandbox.url();
    client.token = std::move(token);
    client.transport = std::make_shared<HTTPTransport>(std::move(settings));
    return client;
}

std::vector<std::string> sandboxTLSArgs(const TestPKI& pki) {
    return {"--tls-cert", pki.path("server.pem"), "--tls-key", pki.path("server.key")};
}

TEST(ClientAgainstSandbox, SendsTheHeadersTheServiceExpects) {
    SandboxProcess sandbox;
    Client client = clientOf(sandbox, sandbox.token());
    auto body = client.get("/vps/list");
    ASSERT_TRUE(body) << body.error().text();
    EXPECT_NE(body->find("\"success\":true"), std::string::npos) << *body;
    (void)client.post("/vps/action", nlohmann::json{{"id", "nope"}, {"action", "start"}});  // only what is sent matters
    // The log holds both calls, the failed POST included, in the order they were sent.
    const auto requests = sandbox.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["target"], "/vps/list");
    // The sandbox's log does not show the token itself. One it accepts is expected to be recorded
    // as [VALID], so this checks both the Bearer scheme and that the right token was sent.
    EXPECT_EQ(requests[0]["headers"]["Authorization"], "Bearer [VALID]");
    // Content-Type is expected even on a GET with no body.
    EXPECT_EQ(requests[0]["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(requests[0]["headers"]["User-Agent"], "korvel-cli/1.0");
    // The body is compared as text. Its keys come out sorted, action before id, because
    // nlohmann::json objects are ordered by key by default.
    EXPECT_EQ(requests[1]["body"], R"({"action":"start","id":"nope"})");
}

TEST(ClientAgainstSandbox, MapsRealFailureAnswers) {
    SandboxProcess sandbox;
    {
        // A token the sandbox does not know gets a 401, which the client turns into the fixed
        // re-login message. The APIError detail keeps the status, and its body is expected to be
        // empty here.
        Client stranger = clientOf(sandbox, "not-a-token-it-knows");
        auto result = stranger.get("/vps/list");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "Authentication expired. Run 'korvel auth' to re-login");
        ASSERT_NE(result.error().detail<APIError>(), nullptr);
        EXPECT_EQ(result.error().detail<APIError>()->statusCode, 401);
        EXPECT_EQ(result.error().detail<APIError>()->body, "");
    }
    // Each case installs one fault on /vps/list and states the text, status and body the client
    // must report. A JSON body with both error and message shows error ("no such thing"). With
    // message only, it shows message. A body that is not JSON falls back to "API error: " plus the
    // status. A 429 gets a fixed text and an empty body, even though the server sent one.
    const struct {
        nlohmann::json fault;
        const char* wantText;
        int wantStatus;
        const char* wantBody;
    } cases[] = {
        {{{"path", "/vps/list"}, {"status", 429}, {"body", R"({"error":"slow down"})"}},
         "Rate limited. Please wait and try again", 429, ""},
        {{{"path", "/vps/list"}, {"status", 404}, {"body", R"({"error":"no such thing","message":"m"})"}},
         "no such thing", 404, R"({"error":"no such thing","message":"m"})"},
        {{{"path", "/vps/list"}, {"status", 404}, {"body", R"({"message":"only message"})"}},
         "only message", 404, R"({"message":"only message"})"},
        {{{"path", "/vps/list"}, {"status", 404}, {"body", "<h1>Not Found</h1>"}},
         "API error: 404", 404, "<h1>Not Found</h1>"},
        {{{"path", "/vps/list"}, {"status", 500}, {"body", R"({"success":false,"error":"database down"})"}},
         "database down", 500, R"({"success":false,"error":"database down"})"},
    };
    Client client = clientOf(sandbox, sandbox.token());
    for (const auto& c : cases) {
        // setFaults replaces the whole fault list, so only this case's fault applies to the next
        // request.
        sandbox.setFaults(nlohmann::json::array({c.fault}));
        auto result = client.get("/vps/list");
        ASSERT_FALSE(result) << c.fault.dump();
        EXPECT_EQ(result.error().text(), c.wantText);
        ASSERT_NE(result.error().detail<APIError>(), nullptr);
        EXPECT_EQ(result.error().detail<APIError>()->statusCode, c.wantStatus);
        EXPECT_EQ(result.error().detail<APIError>()->body, c.wantBody);
    }
}

TEST(ClientAgainstSandbox, BrokenDeliveriesBecomeErrorsWithinTheLimit) {
    SandboxProcess sandbox;
    const struct {
        nlohmann::json fault;
        std::chrono::milliseconds limit;  // the sandbox takes a while to build a huge answer
        std::string wantSuffix;
    } cases[] = {
        {{{"path", "/vps/list"}, {"drop", true}}, 500ms, "server closed the connection without answering"},
        {{{"path", "/vps/list"}, {"truncate", true}}, 500ms, "connection closed before the whole answer was received"},
        {{{"path", "/vps/list"}, {"delay_ms", 3000}}, 500ms, "request timed out after 500ms"},
        {{{"path", "/vps/list"}, {"body_size", 64 * 1024 * 1024 + 1}}, 10000ms, "answer larger than 64 MiB"},
    };
    // A new client per case gives its transport that case's timeout, and no connection broken by
    // an earlier fault can be reused.
    for (const auto& c : cases) {
        sandbox.setFaults(nlohmann::json::array({c.fault}));
        TransportSettings settings;
        settings.timeout = c.limit;
        Client client = clientOf(sandbox, sandbox.token(), settings);
        const auto started = std::chrono::steady_clock::now();
        auto result = client.get("/vps/list");
        ASSERT_FALSE(result) << c.fault.dump();
        // Transport failures carry the method and full URL ahead of the cause, unlike API answers,
        // which are mapped to their own text.
        EXPECT_EQ(result.error().text(), "GET " + sandbox.url() + "/vps/list: " + c.wantSuffix);
        // Each failure must come within the limit plus 1500ms of slack. In the delay case the
        // server waits 3000ms, so only the 500ms timeout can end it in time.
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + 1500ms) << c.fault.dump();
    }
    // Asking once more with no faults shows that the failures came from the faults, not from a
    // sandbox left broken.
    sandbox.clearFaults();
    Client client = clientOf(sandbox, sandbox.token());
    EXPECT_TRUE(client.get("/vps/list"));  // the sandbox itself is still fine
}

TEST(ClientAgainstSandbox, KeepsOneConnectionForAllRequestsOfAClient) {
    SandboxProcess sandbox;
    Client client = clientOf(sandbox, sandbox.token());
    for (const char* path : {"/vps/list", "/containers/list", "/github/deployments", "/credits/balance"}) {
        auto result = client.get(path);
        ASSERT_TRUE(result) << path << ": " << result.error().text();
    }
    EXPECT_EQ(sandbox.requests().size(), 4u);
    // Four paths through one client give four logged requests but a single opened connection, so
    // the connection is kept and reused across endpoints.
    EXPECT_EQ(client.transport->connectionsOpened(), 1u);
}

TEST(ClientAgainstSandbox, RedirectToAnotherOriginLeavesTheTokenBehind) {
    SandboxProcess sandbox;
    // A one-shot redirector on another port: another origin.
    boost::asio::io_context io;
    // Port 0 lets the OS pick a free port, which local_endpoint() reads back below to build the
    // base URL.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    // Serves exactly one connection. It reads at most 4096 bytes of the request without parsing
    // them, then answers 307 pointing at the sandbox's /vps/list. Being on another port makes the
    // sandbox a different origin.
    std::thread redirector([&] {
        boost::asio::ip::tcp::socket socket(io);
        acceptor.accept(socket);
        std::string request(4096, '\0');
        socket.read_some(boost::asio::buffer(request));
        const std::string answer = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + sandbox.url() +
                                   "/vps/list\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(answer));
    });
    // Built by hand because the base URL must point at the redirector rather than at the sandbox.
    Client client;
    client.baseURL = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
    client.token = sandbox.token();
    auto result = client.get("/vps/list");
    // Joined only after get returns, so the redirector has finished answering before the result is
    // checked.
    redirector.join();
    ASSERT_FALSE(result);
    ASSERT_NE(result.error().detail<APIError>(), nullptr);
    // The redirect was followed, and without the token the sandbox answered 401.
    EXPECT_EQ(result.error().detail<APIError>()->statusCode, 401);
    const auto requests = sandbox.requests();
    ASSERT_EQ(requests.size(), 1u);
    // On the cross-origin hop the token is dropped, while the User-Agent is still sent.
    EXPECT_FALSE(requests[0]["headers"].contains("Authorization"));
    EXPECT_EQ(requests[0]["headers"]["User-Agent"], "korvel-cli/1.0");
}

// One TestPKI is built in SetUpTestSuite and deleted in TearDownTestSuite, so all TLS tests share
// the same CA and certificates. pki_ is null outside the suite.
class ClientAgainstTLSSandbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki_ = new TestPKI(); }
    static void TearDownTestSuite() {
        delete pki_;
        pki_ = nullptr;
    }
    static TestPKI* pki_;
};
TestPKI* ClientAgainstTLSSandbox::pki_ = nullptr;

TEST_F(ClientAgainstTLSSandbox, TrustsTheGivenRootsAndReusesTheSession) {
    SandboxProcess sandbox(sandboxTLSArgs(*pki_));
    // Confirms the TLS arguments made the sandbox serve HTTPS on the loopback address.
    ASSERT_TRUE(sandbox.url().starts_with("https://127.0.0.1:")) << sandbox.url();
    // The CA file becomes the trusted root, and an empty directory for SSL_CERT_DIR leaves no
    // other roots to find there.
    ScopedEnv file("SSL_CERT_FILE", pki_->path("ca.pem"));
    ScopedEnv dir("SSL_CERT_DIR", pki_->emptyDir());
    Client client = clientOf(sandbox, sandbox.token());
    for (int i = 0; i < 3; ++i) {
        auto result = client.get("/vps/list");
        ASSERT_TRUE(result) << result.error().text();
    }
    // Three requests over one connection: the TLS handshake happens once and the connection is
    // reused.
    EXPECT_EQ(client.transport->connectionsOpened(), 1u);
}

TEST_F(ClientAgainstTLSSandbox, RefusesACertificateItCannotVerify) {
    SandboxProcess sandbox(sandboxTLSArgs(*pki_));
    // other.pem does not hold the root that signed the server certificate, so verification fails
    // during the handshake.
    ScopedEnv file("SSL_CERT_FILE", pki_->path("other.pem"));
    ScopedEnv dir("SSL_CERT_DIR", pki_->emptyDir());
    Client client = clientOf(sandbox, sandbox.token());
    auto result = client.get("/vps/list");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "GET " + sandbox.url() +
                                         "/vps/list: TLS handshake: certificate verify failed: "
                                         "unable to get local issuer certificate");
    // Nothing was logged: the client stopped at the handshake, before any HTTP request reached the
    // sandbox.
    EXPECT_EQ(sandbox.requests().size(), 0u);
}

TEST_F(ClientAgainstTLSSandbox, RefusesACertificateForAnotherName) {
    SandboxProcess sandbox(sandboxTLSArgs(*pki_));
    ScopedEnv file("SSL_CERT_FILE", pki_->path("ca.pem"));
    ScopedEnv dir("SSL_CERT_DIR", pki_->emptyDir());
    Client client = clientOf(sandbox, sandbox.token());
    // Same server, reached by a name its certificate (for 127.0.0.1) lacks.
    client.baseURL = "https://localhost:" + sandbox.url().substr(sandbox.url().rfind(':') + 1);
    auto result = client.get("/vps/list");
    ASSERT_FALSE(result);
    // Only a substring is checked, because the full text also carries the method and URL ahead of
    // it.
    EXPECT_NE(result.error().text().find("TLS handshake: certificate verify failed: hostname mismatch"),
              std::string::npos)
        << result.error().text();
    EXPECT_EQ(sandbox.requests().size(), 0u);
}

}  // namespace
}  // namespace korvel::api

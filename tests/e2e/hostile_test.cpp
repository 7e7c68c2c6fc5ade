// The real korvel against servers that misbehave on purpose: every command
// that talks to the service must end within its limits with a clear error
// and exit status 1 (auth status keeps its 0), never crash, hang or show the
// token.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_fixture.hpp"
#include "hostile_server.hpp"
#include "process.hpp"
#include "pty_process.hpp"
#include "test_pki.hpp"

namespace korvel::test {
namespace {

const std::string kToken = "hostile-secret-token-4f9a2c71";

// The commands that reach the service, each through its own request path.
const std::vector<std::vector<std::string>> kEveryCommand = {
    {"service", "list"}, {"service", "info", "web"}, {"start", "web"}, {"delete", "web", "--yes"},
    {"credit"},          {"domain", "list", "web"},  {"auth", "status"}};
// Where each request costs the whole time limit, one command that sends
// three requests at once stands for all.
const std::vector<std::vector<std::string>> kListOnly = {{"service", "list"}};

std::string okHead(std::string_view extra) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + std::string(extra) + "\r\n";
}

// Answers every request with the same body.
HostileServer::Script answerWith(std::string body) {
    return [body = std::move(body)](HostileConnection& c) {
        while (!c.readRequest().empty()) {
            if (!c.write(okHead("Content-Length: " + std::to_string(body.size()) + "\r\n") + body)) return;
        }
    };
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text.append(piece);
    return text;
}

struct Case {
    const char* name;
    // Makes the server; given the PKI for the TLS cases.
    std::function<std::unique_ptr<HostileServer>(TestPKI&)> server;
    const std::vector<std::vector<std::string>>* commands;
    // Whom the trusted CA's server certificate names.
    const char* certificateNames = "IP:127.0.0.1";
};

std::unique_ptr<HostileServer> plain(HostileServer::Script script) {
    return std::make_unique<HostileServer>(std::move(script));
}

const Case kCases[] = {
    {"NeverAnswers", [](TestPKI&) { return plain([](HostileConnection& c) { c.readRequest(), c.stall(); }); },
     &kListOnly},
    {"HeadersThenStall",
     [](TestPKI&) {
         return plain([](HostileConnection& c) {
             c.readRequest();
             c.write(okHead("Content-Length: 100\r\n") + "{\"success\":");
             c.stall();
         });
     },
     &kListOnly},
    {"TwoHundredMegabyteBody",
     [](TestPKI&) {
         return plain([](HostileConnection& c) {
             c.readRequest();
             if (!c.write(okHead("Content-Length: 209715200\r\n"))) return;
             const std::string mebibyte(1 << 20, ' ');
             for (int i = 0; i < 200 && c.write(mebibyte); ++i) {
             }
         });
     },
     &kListOnly},
    {"BadChunking",
     [](TestPKI&) {
         return plain([](HostileConnection& c) {
             c.readRequest();
             c.write(okHead("Transfer-Encoding: chunked\r\n") + "5\r\n{\"a\":\r\nzz\r\n");
         });
     },
     &kEveryCommand},
    {"ContinueFlood",
     [](TestPKI&) {
         return plain([](HostileConnection& c) {
             c.readRequest();
             for (int i = 0; i < 5'000'000 && c.write("HTTP/1.1 100 Continue\r\n\r\n"); ++i) {
             }
         });
     },
     &kListOnly},
    {"ResetAfterTheRequest",
     [](TestPKI&) {
         return plain([](HostileConnection& c) {
             c.readRequest();
             c.reset();
         });
     },
     &kEveryCommand},
    {"RedirectLoop",
     [](TestPKI&) {
         return plain([](HostileConnection& c) {
             while (!c.readRequest().empty()) {
                 if (!c.write("HTTP/1.1 302 Found\r\nLocation: /vps/list\r\nContent-Length: 0\r\n\r\n")) return;
             }
         });
     },
     &kEveryCommand},
    {"DeeplyNestedAnswer", [](TestPKI&) { return plain(answerWith(std::string(10 << 20, '['))); }, &kEveryCommand},
    {"TenMegabytesOfEmptyRecords",
     [](TestPKI&) {
         return plain(answerWith("{\"success\":true,\"data\":[" + repeated("{},", (10 << 20) / 3) + "{}]}"));
     },
     &kEveryCommand},
    {"CertificateForAnotherName",
     [](TestPKI& pki) {
         return std::make_unique<HostileServer>(answerWith("{}"),
                                                HostileServer::TLS{pki.path("server.pem"), pki.path("server.key")});
     },
     &kEveryCommand, "DNS:other.korvel.test"},
    {"ExpiredCertificate",
     [](TestPKI& pki) {
         return std::make_unique<HostileServer>(
             answerWith("{}"), HostileServer::TLS{pki.expiredServerCertificate(), pki.path("server.key")});
     },
     &kEveryCommand},
    {"SelfSignedCertificate",
     [](TestPKI& pki) {
         return std::make_unique<HostileServer>(answerWith("{}"),
                                                HostileServer::TLS{pki.path("other.pem"), pki.path("other.key")});
     },
     &kEveryCommand},
    {"OnlyTLS10And11",
     [](TestPKI& pki) {
         return std::make_unique<HostileServer>(
             answerWith("{}"), HostileServer::TLS{pki.path("server.pem"), pki.path("server.key"), true});
     },
     &kEveryCommand},
};

// Names the case in test listings, which would otherwise show its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Hostile : public ::testing::TestWithParam<Case> {};

TEST_P(Hostile, EveryCommandEndsWithAClearErrorAndNeverShowsTheToken) {
    const Case& c = GetParam();
    TestPKI pki(c.certificateNames);
    const auto server = c.server(pki);
    const RunOptions options{{{"KORVEL_API_URL", server->url()}, {"KORVEL_TOKEN", kToken},
                              {"SSL_CERT_FILE", pki.path("ca.pem")}, {"SSL_CERT_DIR", pki.emptyDir()}},
                             {}};
    for (const auto& args : *c.commands) {
        const std::string line = args[0] + (args.size() > 1 ? " " + args[1] : std::string());
        SCOPED_TRACE(line);
        // A hang guard, not a time limit under test: every command has
        // limits of its own far below it.
        std::vector<std::string> guarded{"-s", "KILL", "120", KORVEL_BINARY};
        guarded.insert(guarded.end(), args.begin(), args.end());
        const RunResult run = runProgram("/usr/bin/timeout", guarded, options);
        // auth status reports a login it cannot check and exits 0; only an
        // answer it cannot read fails it.
        if (args[0] == "auth") {
            EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
        }
        // What went wrong is said, once and briefly, on the stream it belongs to.
        const std::string& said = run.status == 0 ? run.out : run.err;
        EXPECT_FALSE(said.empty());
        EXPECT_LT(said.size(), 2048u) << said.substr(0, 2048);
        EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(kToken), std::string::npos);
        EXPECT_EQ(run.err.find(kToken), std::string::npos);
    }
    // The request trace shows the same failures with the token masked (not
    // repeated where each request waits out the time limit).
    if (c.commands == &kListOnly) return;
    const RunResult traced =
        runProgram("/usr/bin/timeout", {"-s", "KILL", "120", KORVEL_BINARY, "service", "list", "-v"}, options);
    EXPECT_EQ(traced.status, 1);
    EXPECT_EQ(traced.out.find(kToken), std::string::npos);
    EXPECT_EQ(traced.err.find(kToken), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, Hostile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A terminal server that upgrades, breaks the WebSocket protocol with one
// frame, then keeps the connection open and silent.
struct TerminalCase {
    const char* name;
    std::string frame;
    std::string reason;
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
    *out << c.name;
}

const TerminalCase kTerminalCases[] = {
    {"MaskedFrame", "\x82\x85\x01\x02\x03\x04" + std::string("hello"), "the server sent a masked frame"},
    {"TextNotUTF8", "\x81\x04ok\xC3\x28", "the server sent text that is not UTF-8"},
    {"LengthTwoToTheSixtyThree", std::string("\x82\x7F\x80\0\0\0\0\0\0\0", 10),
     "the server sent a message over the size limit"},
    {"OverlongCloseReason", std::string("\x88\x7E\x00\x82\x03\xE8", 6) + std::string(128, 'r'),
     "the server sent a control frame longer than 125 bytes"},
};

class HostileTerminal : public ::testing::TestWithParam<TerminalCase> {};

// korvel closes with 1002 and may wait briefly for the server to let go,
// never for as long as the server likes; it says why, and ends with 0.
TEST_P(HostileTerminal, ProtocolErrorEndsTheSessionWithItsReason) {
    const TerminalCase& c = GetParam();
    const std::string frame = c.frame;
    HostileServer server([frame](HostileConnection& connection) {
        for (;;) {
            const std::string line = connection.readRequest();
            if (line.empty()) return;
            if (line.starts_with("GET /vps/terminal")) {
                if (connection.acceptUpgrade() && connection.write(frame)) connection.stall();
                return;
            }
            const std::string body =
                R"({"success":true,"data":[{"id":"vps-1","name":"web","display_name":"Web","status":"RUNNING"}]})";
            if (!connection.write(okHead("Content-Length: " + std::to_string(body.size()) + "\r\n") + body)) return;
        }
    });
    TempDir home;
    auto env = korvelEnvironment(home.path(), server.url());
    env["KORVEL_TOKEN"] = kToken;
    // On a terminal, whose input never ends: the session's end is the server's doing.
    PtyProcess korvel(KORVEL_BINARY, {"shell", "web"}, env);
    // A hang guard: the wait for the server is a few seconds at most.
    EXPECT_EQ(korvel.wait(std::chrono::seconds(60)), 0) << korvel.output();
    EXPECT_TRUE(korvel.output().ends_with("\r\nConnection closed (" + c.reason + ").\r\n"))
        << ::testing::PrintToString(korvel.output());
    EXPECT_EQ(korvel.errors(), "");
    EXPECT_TRUE(korvel.modeIsInitial());
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileTerminal, ::testing::ValuesIn(kTerminalCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel::test

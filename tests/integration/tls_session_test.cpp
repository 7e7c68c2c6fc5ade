// TLS sessions kept between commands: each run is a fresh client (and a
// fresh store) reading what the one before it left in the profile's
// directory, as separate korvel processes would.
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "api/client.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"
#include "scoped_env.hpp"
#include "test_pki.hpp"

namespace korvel::api {
namespace {

using test::SandboxProcess;
using test::ScopedEnv;
using test::TempDir;
using test::TestPKI;

std::vector<std::string> tlsArgs(const TestPKI& pki) {
    return {"--tls-cert", pki.path("server.pem"), "--tls-key", pki.path("server.key")};
}

// One korvel run's worth of setting: a home of its own, the sandbox's
// address and token, and the roots that trust it.
class TLSSessions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki_ = new TestPKI(); }
    static void TearDownTestSuite() {
        delete pki_;
        pki_ = nullptr;
    }

    void useSandbox(const SandboxProcess& sandbox, const TestPKI& pki) {
        // The profile's directory, as a login leaves it: sessions are kept
        // only where it exists.
        ::mkdir((home_.path() + "/.korvel").c_str(), 0700);
        env_.clear();
        env_.push_back(std::make_unique<ScopedEnv>("HOME", home_.path()));
        env_.push_back(std::make_unique<ScopedEnv>("KORVEL_API_URL", sandbox.url()));
        env_.push_back(std::make_unique<ScopedEnv>("KORVEL_TOKEN", sandbox.token()));
        env_.push_back(std::make_unique<ScopedEnv>("SSL_CERT_FILE", pki.path("ca.pem")));
        env_.push_back(std::make_unique<ScopedEnv>("SSL_CERT_DIR", pki.emptyDir()));
        env_.push_back(std::make_unique<ScopedEnv>("KORVEL_PROFILE", "default"));
    }

    // One run: a new client, hence a new store, written back when it ends.
    static void run(const std::string& method, const std::string& path) {
        auto client = newClient();
        ASSERT_TRUE(client) << client.error().text();
        if (method == "GET") {
            auto answer = client->get(path);
            ASSERT_TRUE(answer) << answer.error().text();
        } else {
            (void)client->post(path, nlohmann::json::object());  // only how it travelled matters
        }
    }

    // How each request the sandbox saw came over TLS, in order.
    static std::vector<std::string> howTheyCame(SandboxProcess& sandbox) {
        std::vector<std::string> ways;
        for (const auto& request : sandbox.requests()) ways.push_back(request.value("tls", ""));
        sandbox.clearRequests();
        return ways;
    }

    std::string sessionFile() const { return home_.path() + "/.korvel/tls-sessions.json"; }

    static TestPKI* pki_;
    TempDir home_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};
TestPKI* TLSSessions::pki_ = nullptr;

TEST_F(TLSSessions, TheNextRunResumesAndSendsItsGETWithTheHandshake) {
    SandboxProcess sandbox(tlsArgs(*pki_));
    useSandbox(sandbox, *pki_);
    run("GET", "/vps/list");
    EXPECT_EQ(howTheyCame(sandbox), std::vector<std::string>{"full"});
    struct stat info {};
    ASSERT_EQ(::stat(sessionFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    run("GET", "/vps/list");
    run("GET", "/vps/list");
    EXPECT_EQ(howTheyCame(sandbox), (std::vector<std::string>{"early data", "early data"}));
}

TEST_F(TLSSessions, APOSTIsNeverSentAsEarlyData) {
    SandboxProcess sandbox(tlsArgs(*pki_));
    useSandbox(sandbox, *pki_);
    run("GET", "/vps/list");
    run("POST", "/vps/action");
    EXPECT_EQ(howTheyCame(sandbox), (std::vector<std::string>{"full", "resumed"}));
}

TEST_F(TLSSessions, ConnectionsSideBySideEachResumeWithATicketOfTheirOwn) {
    SandboxProcess sandbox(tlsArgs(*pki_));
    useSandbox(sandbox, *pki_);
    auto sideBySide = [] {
        auto client = newClient();
        ASSERT_TRUE(client) << client.error().text();
        std::vector<std::future<bool>> pending;
        for (int i = 0; i < 3; ++i) {
            pending.push_back(std::async(std::launch::async, [copy = client->withOwnConnection()]() mutable {
                return copy.get("/vps/list").has_value();
            }));
        }
        for (auto& each : pending) EXPECT_TRUE(each.get());
    };
    sideBySide();
    EXPECT_EQ(howTheyCame(sandbox), (std::vector<std::string>{"full", "full", "full"}));
    sideBySide();
    // A ticket used twice would be refused by the server's replay guard and
    // show as a full handshake.
    EXPECT_EQ(howTheyCame(sandbox), (std::vector<std::string>{"early data", "early data", "early data"}));
}

TEST_F(TLSSessions, AnUntrustworthySessionFileIsIgnoredAndReplaced) {
    SandboxProcess sandbox(tlsArgs(*pki_));
    useSandbox(sandbox, *pki_);
    run("GET", "/vps/list");
    const std::string good = test::readFile(sessionFile());
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
    };
    const Case cases[] = {
        {"garbage", "\x01not json at all{{{", 0600},
        {"readable by others", good, 0644},
        {"writable by the group", good, 0620},
        {"a session that is not one", R"({"sessions":[{"origin":"127.0.0.1:1","expires":9999999999,"session":"zz"}]})",
         0600},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        test::writeFile(sessionFile(), each.content);
        ASSERT_EQ(::chmod(sessionFile().c_str(), each.mode), 0);
        sandbox.clearRequests();
        run("GET", "/vps/list");
        EXPECT_EQ(howTheyCame(sandbox), std::vector<std::string>{"full"});
        struct stat info {};
        ASSERT_EQ(::stat(sessionFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_TRUE(nlohmann::json::parse(test::readFile(sessionFile()))["sessions"].size() >= 1);
        // The replacement is good for the run after.
        run("GET", "/vps/list");
        EXPECT_EQ(howTheyCame(sandbox), std::vector<std::string>{"early data"});
    }
}

TEST_F(TLSSessions, AChangedCertificateDropsTheStoredSessions) {
    std::string before;
    std::string oldCertificate;
    {
        SandboxProcess first(tlsArgs(*pki_));
        useSandbox(first, *pki_);
        run("GET", "/vps/list");
        before = test::readFile(sessionFile());
        oldCertificate = nlohmann::json::parse(before)["sessions"][0]["certificate"];
    }
    // The same origin now answers with another certificate: the old
    // sessions are moved to the new server's port, as if it had been
    // replaced in place.
    TestPKI other;
    SandboxProcess second(tlsArgs(other));
    useSandbox(second, other);
    auto stored = nlohmann::json::parse(before);
    const std::string origin = second.url().substr(std::string("https://").size());
    for (auto& entry : stored["sessions"]) entry["origin"] = origin;
    test::writeFile(sessionFile(), stored.dump());
    ASSERT_EQ(::chmod(sessionFile().c_str(), 0600), 0);

    run("GET", "/vps/list");
    EXPECT_EQ(howTheyCame(second), std::vector<std::string>{"full"});
    const auto after = nlohmann::json::parse(test::readFile(sessionFile()));
    ASSERT_GE(after["sessions"].size(), 1u);
    for (const auto& entry : after["sessions"]) EXPECT_NE(entry["certificate"], oldCertificate);
}

}  // namespace
}  // namespace korvel::api

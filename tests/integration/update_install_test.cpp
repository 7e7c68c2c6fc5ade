#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "process.hpp"
#include "sandbox_process.hpp"
#include "scoped_env.hpp"
#include "test_pki.hpp"
#include "update/install.hpp"
#include "update/release.hpp"

namespace korvel::update {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TestPKI;
using test::writeFile;

void run(const std::vector<std::string>& args) {
    auto result = test::runProgram(args.front(), {args.begin() + 1, args.end()});
    ASSERT_EQ(result.status, 0) << args.front() << ": " << result.err;
}

// The web host (a sandbox serving a directory over TLS) and an installed
// korvel to replace.
class UpdateInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki_ = new TestPKI("IP:127.0.0.1,DNS:localhost"); }
    static void TearDownTestSuite() {
        delete pki_;
        pki_ = nullptr;
    }

    void SetUp() override {
        fs::create_directories(webRoot());
        fs::create_directories(binDir());
        sandbox_ = std::make_unique<test::SandboxProcess>(std::vector<std::string>{
            "--tls-cert", pki_->path("server.pem"), "--tls-key", pki_->path("server.key"), "--web-root", webRoot()});
        writeFile(installed(), kOldBuild);
        ::chmod(installed().c_str(), 0755);
        settings_.webHost = sandbox_->url().substr(std::string("https://").size());
        settings_.publicKey = KORVEL_UPDATE_TEST_PUBLIC_KEY;
        settings_.currentVersion = "v1.0.0";
        settings_.web.proxy = {};
        settings_.packages.dpkgInfoDir = dir_.path() + "/no-dpkg";
        settings_.packages.rpmPrograms = {};
    }

    std::string webRoot() const { return dir_.path() + "/web"; }
    std::string binDir() const { return dir_.path() + "/bin"; }
    std::string installed() const { return binDir() + "/korvel"; }
    std::string published(const std::string& suffix = "") const { return webRoot() + "/" + name_ + suffix; }

    // Puts a signed build on the web host.
    void publish(const std::string& build) {
        writeFile(published(), build);
        run({"/bin/bash", KORVEL_SIGN_RELEASE, KORVEL_UPDATE_TEST_KEY, published()});
    }

    Status install(const std::string& path) {
        const InstallRequest request{path, webFileURL(settings_.webHost, name_), name_};
        return installRelease(request, decodePublicKey(settings_.publicKey).value(), settings_, hooks_);
    }

    // Whatever failed, the old build is in place, whole, and nothing else was left beside it.
    void expectUntouched() {
        EXPECT_EQ(readFile(installed()), kOldBuild);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(binDir())) names.push_back(entry.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"korvel"});
    }

    static inline TestPKI* pki_ = nullptr;
    static inline const std::string kOldBuild = "#!/bin/sh\necho old build\n";
    static inline const std::string kNewBuild = "#!/bin/sh\necho new build\n" + std::string(200000, '#') + "\n";
    test::ScopedEnv roots_{"SSL_CERT_FILE", pki_ ? pki_->path("ca.pem") : ""};
    test::TempDir dir_;
    std::unique_ptr<test::SandboxProcess> sandbox_;
    UpdateSettings settings_;
    UpdateHooks hooks_;
    const std::string name_ = getBinaryName();
};

TEST_F(UpdateInstall, SwapsInTheVerifiedBuildAndLeavesNoBackup) {
    publish(kNewBuild);
    std::uint64_t lastReceived = 0;
    std::optional<std::uint64_t> lastTotal;
    hooks_.progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        EXPECT_GE(received, lastReceived);
        lastReceived = received;
        lastTotal = total;
    };
    auto installedNow = install(installed());
    ASSERT_TRUE(installedNow) << installedNow.error().text();
    EXPECT_EQ(readFile(installed()), kNewBuild);
    struct stat info {};
    ASSERT_EQ(::stat(installed().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(lastReceived, kNewBuild.size());
    EXPECT_EQ(lastTotal, kNewBuild.size());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(binDir())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"korvel"});
    auto output = test::runProgram(installed(), {});
    EXPECT_EQ(output.out.substr(0, 10), "new build\n");
}

TEST_F(UpdateInstall, SendsNoHeadersOfItsOwn) {
    publish(kNewBuild);
    ASSERT_TRUE(install(installed()));
    const auto requests = sandbox_->requests();
    ASSERT_EQ(requests.size(), 3u);  // the build, its digest, its signature
    EXPECT_EQ(requests[0]["target"], "/cli/" + name_);
    EXPECT_EQ(requests[1]["target"], "/cli/" + name_ + ".sha256");
    EXPECT_EQ(requests[2]["target"], "/cli/" + name_ + ".sha256.sig");
    for (const auto& request : requests) {
        for (const auto& [header, value] : request["headers"].items()) {
            EXPECT_TRUE(header == "Host" || header == "host") << header << ": " << value;
        }
    }
}

TEST_F(UpdateInstall, RefusesEveryDownloadThatFailsVerification) {
    struct Case {
        std::string what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"build changed after signing", [&] { writeFile(published(), kNewBuild + "tampered"); }},
        {"digest file names another file",
         [&] {
             const std::string digest = readFile(published(".sha256"));
             writeFile(published(".sha256"), digest.substr(0, 66) + "korvel-other\n");
         }},
        {"damaged signature",
         [&] {
             std::string signature = readFile(published(".sha256.sig"));
             signature[5] = signature[5] == 'A' ? 'B' : 'A';
             writeFile(published(".sha256.sig"), signature);
         }},
        {"signature of another release's digest file",
         [&] {
             const std::string ours = readFile(published());
             publish("another build");
             const std::string otherSignature = readFile(published(".sha256.sig"));
             publish(ours);
             writeFile(published(".sha256.sig"), otherSignature);
         }},
        {"signature not base64", [&] { writeFile(published(".sha256.sig"), "%%%%\n"); }},
        {"no digest file", [&] { fs::remove(published(".sha256")); }},
        {"no signature file", [&] { fs::remove(published(".sha256.sig")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish(kNewBuild);
        c.spoil();
        auto result = install(installed());
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().text().starts_with("download failed verification: ")) << result.error().text();
        expectUntouched();
    }
}

TEST_F(UpdateInstall, ReportsAMissingBuildByItsStatus) {
    auto result = install(installed());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "download failed: HTTP 404");
    expectUntouched();
}

TEST_F(UpdateInstall, GivesUpOnADownloadThatStopsHalfWay) {
    publish(kNewBuild);
    sandbox_->setFaults({{{"path", "/cli/" + name_}, {"truncate", true}}});
    auto result = install(installed());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(),
              "failed to save download: connection closed before the whole answer was received");
    expectUntouched();
}

TEST_F(UpdateInstall, GivesUpWhenNoByteArrivesForTheIdleTime) {
    publish(kNewBuild);
    settings_.web.idleTimeout = std::chrono::milliseconds(300);
    sandbox_->setFaults({{{"path", "/cli/" + name_}, {"delay_ms", 3000}}});
    auto result = install(installed());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text().starts_with("failed to download: GET ")) << result.error().text();
    EXPECT_TRUE(result.error().text().ends_with(": no data received for 300ms")) << result.error().text();
    expectUntouched();
}

TEST_F(UpdateInstall, ReplacesTheTargetOfALinkNotTheLink) {
    publish(kNewBuild);
    const std::string linkDir = dir_.path() + "/links";
    fs::create_directories(linkDir);
    fs::create_symlink(installed(), linkDir + "/korvel");
    ASSERT_TRUE(install(linkDir + "/korvel"));
    EXPECT_TRUE(fs::is_symlink(linkDir + "/korvel"));
    EXPECT_EQ(readFile(installed()), kNewBuild);
    EXPECT_EQ(std::distance(fs::directory_iterator(linkDir), fs::directory_iterator()), 1);
}

TEST_F(UpdateInstall, ReplacesABackupLeftByAnEarlierUpdate) {
    publish(kNewBuild);
    writeFile(installed() + ".old", "an older build");
    ASSERT_TRUE(install(installed()));
    EXPECT_EQ(readFile(installed()), kNewBuild);
    EXPECT_FALSE(fs::exists(installed() + ".old"));
}

TEST_F(UpdateInstall, LeavesAReadOnlyDirectoryAlone) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    publish(kNewBuild);
    ::chmod(binDir().c_str(), 0555);
    auto result = install(installed());
    ::chmod(binDir().c_str(), 0755);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text().starts_with("failed to create temp file: open " + binDir() + "/korvel-update-"))
        << result.error().text();
    EXPECT_TRUE(result.error().text().ends_with(": permission denied")) << result.error().text();
    expectUntouched();
    EXPECT_TRUE(sandbox_->requests().empty());
}

TEST_F(UpdateInstall, LeavesAPackagedExecutableToItsPackageManager) {
    publish(kNewBuild);
    const std::string dpkg = dir_.path() + "/dpkg-info";
    fs::create_directories(dpkg);
    writeFile(dpkg + "/korvel.list", "/.\n/usr\n" + installed() + "\n");
    settings_.packages.dpkgInfoDir = dpkg;
    auto result = install(installed());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(),
              installed() + " was installed by dpkg; update korvel through that package manager instead");
    expectUntouched();
    EXPECT_TRUE(sandbox_->requests().empty());

    // rpm is asked only when it is there, and owns what it exits 0 for.
    settings_.packages.dpkgInfoDir = dir_.path() + "/no-dpkg";
    const std::string rpm = dir_.path() + "/rpm";
    writeFile(rpm, "#!/bin/sh\n[ \"$1\" = -qf ] && [ \"$2\" = \"" + installed() + "\" ]\n");
    ::chmod(rpm.c_str(), 0755);
    settings_.packages.rpmPrograms = {dir_.path() + "/absent-rpm", rpm};
    auto owned = install(installed());
    ASSERT_FALSE(owned);
    EXPECT_EQ(owned.error().text(),
              installed() + " was installed by rpm; update korvel through that package manager instead");
    expectUntouched();
}

TEST_F(UpdateInstall, ReadsTheManifest) {
    writeFile(webRoot() + "/version.json", R"({"version":"v2.0.0","build_date":"2025-05-01"})");
    auto latest = getLatestVersion(settings_.webHost, settings_.web);
    ASSERT_TRUE(latest) << latest.error().text();
    EXPECT_EQ(latest->version, "v2.0.0");

    writeFile(webRoot() + "/version.json", "{\"version\":\"" + std::string(1 << 20, 'v') + "\"}");
    auto huge = getLatestVersion(settings_.webHost, settings_.web);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().text(), "answer larger than 65536 bytes");

    writeFile(webRoot() + "/version.json", "<html>maintenance</html>");
    EXPECT_FALSE(getLatestVersion(settings_.webHost, settings_.web));

    fs::remove(webRoot() + "/version.json");
    auto missing = getLatestVersion(settings_.webHost, settings_.web);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "HTTP 404");
}

TEST_F(UpdateInstall, ReachesTheWebHostThroughAnHTTPSProxy) {
    writeFile(webRoot() + "/version.json", R"({"version":"v2.0.0"})");
    // The sandbox tunnels CONNECT to itself, so "localhost" on port 443 is it.
    settings_.web.proxy = {"http://" + settings_.webHost, ""};
    auto latest = getLatestVersion("localhost", settings_.web);
    ASSERT_TRUE(latest) << latest.error().text();
    EXPECT_EQ(latest->version, "v2.0.0");
    EXPECT_NE(sandbox_->log().find("CONNECT localhost:443 200"), std::string::npos) << sandbox_->log();
}

TEST_F(UpdateInstall, StopsAtOnceWhenUpToDateOrWithoutAKey) {
    writeFile(webRoot() + "/version.json", R"({"version":"v1.0.0"})");
    std::vector<std::string> lines;
    hooks_.info = [&](const std::string& text) { lines.push_back("info " + text); };
    hooks_.warn = [&](const std::string& text) { lines.push_back("warn " + text); };
    hooks_.success = [&](const std::string& text) { lines.push_back("success " + text); };
    ASSERT_TRUE(runUpdate(settings_, hooks_));
    EXPECT_EQ(lines, (std::vector<std::string>{"info Checking for updates...",
                                               "success Already up to date (version v1.0.0)"}));

    lines.clear();
    settings_.publicKey = "";
    auto refused = runUpdate(settings_, hooks_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "this build of korvel cannot update itself: it was built without a release signing key");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace korvel::update

/*
 * Integration tests for self-update: each test gets a fresh temporary directory holding a web root
 * served over TLS by a sandbox process and a bin directory with a small old shell-script build to
 * replace. publish() signs a build with an external script, which leaves a digest file and its
 * signature beside it, and records the build's digest. announce() then writes a signed manifest
 * naming that digest, so publish must come before announce. install() calls installRelease
 * directly for one download, while update() goes through runUpdate, which reads and verifies the
 * manifest first. Failing cases end with expectUntouched(), and some also check which paths the
 * web host was asked for.
 */
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hostile_server.hpp"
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

// Runs a helper program and fails the current test on a nonzero exit, with its stderr in the
// message; as an ASSERT in a void function it only leaves this helper, not the caller.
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

    // The sandbox serves webRoot(); the tests below request paths under /cli/, so the sandbox maps
    // those requests to files in this directory.
    void SetUp() override {
        fs::create_directories(webRoot());
        fs::create_directories(binDir());
        sandbox_ = std::make_unique<test::SandboxProcess>(std::vector<std::string>{
            "--tls-cert", pki_->path("server.pem"), "--tls-key", pki_->path("server.key"), "--web-root", webRoot()});
        // The installed build is a runnable shell script, so a test can run the file at the path
        // and tell old from new by what it prints.
        writeFile(installed(), kOldBuild);
        ::chmod(installed().c_str(), 0755);
        // The web host is given as host:port, taken by cutting the scheme off the sandbox's https
        // URL.
        settings_.webHost = sandbox_->url().substr(std::string("https://").size());
        settings_.publicKey = KORVEL_UPDATE_TEST_PUBLIC_KEY;
        settings_.currentVersion = "v1.0.0";
        settings_.web.proxy = {};
        // Points package detection at a directory that does not exist and lists no rpm programs,
        // so by default no package manager claims the executable.
        settings_.packages.dpkgInfoDir = dir_.path() + "/no-dpkg";
        settings_.packages.rpmPrograms = {};
    }

    std::string webRoot() const { return dir_.path() + "/web"; }
    std::string binDir() const { return dir_.path() + "/bin"; }
    std::string installed() const { return binDir() + "/korvel"; }
    std::string published(const std::string& suffix = "") const { return webRoot() + "/" + name_ + suffix; }

    // Puts a signed build on the web host; a manifest written after it
    // names its digest.
    void publish(const std::string& build) {
        writeFile(published(), build);
        // The signing script writes the .sha256 and .sha256.sig files next to the build; the
        // digest is computed here from the same bytes so announce() and install() expect exactly
        // what was published.
        run({"/bin/bash", KORVEL_SIGN_RELEASE, KORVEL_UPDATE_TEST_KEY, published()});
        manifestDigest_ = sha256Hex(build);
    }

    // Puts `text` on the web host as the manifest, signed with the release key.
    void publishManifest(const std::string& text) {
        // Signing writes version.json.sig beside the manifest; writing version.json without this
        // step leaves any earlier signature, which then no longer matches.
        writeFile(webRoot() + "/version.json", text);
        run({"/bin/bash", KORVEL_SIGN_FILE, KORVEL_UPDATE_TEST_KEY, webRoot() + "/version.json"});
    }

    // A signed manifest naming `version` and the digest of the last build published.
    void announce(const std::string& version) {
        // The manifest maps this platform's binary name to the digest of the last publish() call.
        publishManifest(nlohmann::json{{"version", version}, {"build_date", "2026-12-01"},
                                       {"sha256", {{name_, manifestDigest_}}}}
                            .dump());
    }

    static std::string sha256Hex(const std::string& bytes) {
        Sha256 digest;
        digest.update(bytes);
        return digest.hexDigest();
    }

    Status install(const std::string& path) {
        // Passes the expected digest separately from the signed digest file, so a build can be
        // properly signed and still be refused for not being the one the manifest named.
        const InstallRequest request{path, webFileURL(settings_.webHost, name_), name_, manifestDigest_};
        return installRelease(request, decodePublicKey(settings_.publicKey).value(), settings_, hooks_);
    }

    // runUpdate with every line it reports, tagged by kind.
    Status update(std::vector<std::string>& lines) {
        // The hooks are set again on every call, so each run reports into the vector it was given;
        // the vector must outlive the call.
        hooks_.info = [&](const std::string& text) { lines.push_back("info " + text); };
        hooks_.success = [&](const std::string& text) { lines.push_back("success " + text); };
        settings_.executablePath = installed();
        return runUpdate(settings_, hooks_);
    }

    std::vector<std::string> received() const {
        std::vector<std::string> targets;
        // Collects the request targets in the order the sandbox logged them.
        for (const auto& request : sandbox_->requests()) targets.push_back(request["target"].get<std::string>());
        return targets;
    }

    // Whatever failed, the old build is in place, whole, and nothing else was left beside it.
    void expectUntouched() {
        EXPECT_EQ(readFile(installed()), kOldBuild);
        std::vector<std::string> names;
        // Any temp file or .old backup left beside the executable would show up here as an extra
        // name.
        for (const auto& entry : fs::directory_iterator(binDir())) names.push_back(entry.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"korvel"});
    }

    static inline TestPKI* pki_ = nullptr;
    static inline const std::string kOldBuild = "#!/bin/sh\necho old build\n";
    static inline const std::string kNewBuild = "#!/bin/sh\necho new build\n" + std::string(200000, '#') + "\n";
    // The member initialiser runs for each test, after SetUpTestSuite has created pki_, so the
    // client trusts the test CA; it is empty only if the suite setup has not run.
    test::ScopedEnv roots_{"SSL_CERT_FILE", pki_ ? pki_->path("ca.pem") : ""};
    test::TempDir dir_;
    std::unique_ptr<test::SandboxProcess> sandbox_;
    UpdateSettings settings_;
    UpdateHooks hooks_;
    // The binary name is platform specific and is used both as the published file name and as the
    // manifest key.
    const std::string name_ = getBinaryName();
    std::string manifestDigest_;
};

TEST_F(UpdateInstall, SwapsInTheVerifiedBuildAndLeavesNoBackup) {
    // The progress hook checks that the received count never goes down and keeps the last values,
    // which must end at the build's full size.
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
    // The total equals the size because the sandbox serves a static file with its length, so the
    // total is known from the start.
    EXPECT_EQ(lastTotal, kNewBuild.size());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(binDir())) names.push_back(entry.path().filename());
    // A successful swap leaves only the executable: no temp file and no .old backup.
    EXPECT_EQ(names, std::vector<std::string>{"korvel"});
    auto output = test::runProgram(installed(), {});
    // The new script prints "new build\n" first, 10 characters, followed by a long run of '#'
    // padding that makes the download span many reads.
    EXPECT_EQ(output.out.substr(0, 10), "new build\n");
}

TEST_F(UpdateInstall, SendsNoHeadersOfItsOwn) {
    publish(kNewBuild);
    ASSERT_TRUE(install(installed()));
    const auto requests = sandbox_->requests();
    // The build is fetched first, then its digest file and its signature, in that order.
    ASSERT_EQ(requests.size(), 3u);  // the build, its digest, its signature
    EXPECT_EQ(requests[0]["target"], "/cli/" + name_);
    EXPECT_EQ(requests[1]["target"], "/cli/" + name_ + ".sha256");
    EXPECT_EQ(requests[2]["target"], "/cli/" + name_ + ".sha256.sig");
    for (const auto& request : requests) {
        for (const auto& [header, value] : request["headers"].items()) {
            // Only the Host header may appear, in either case; no user agent, token or other
            // header is sent with release downloads.
            EXPECT_TRUE(header == "Host" || header == "host") << header << ": " << value;
        }
    }
}

TEST_F(UpdateInstall, RefusesEveryDownloadThatFailsVerification) {
    struct Case {
        std::string what;
        std::function<void()> spoil;
    };
    // Each case spoils one part of a freshly published release; all must fail with the same
    // verification prefix and leave the old build in place.
    const Case cases[] = {
        {"build changed after signing", [&] { writeFile(published(), kNewBuild + "tampered"); }},
        {"digest file names another file",
         [&] {
             const std::string digest = readFile(published(".sha256"));
             // Keeps the first 66 characters, the 64 hex digits and the two characters after them,
             // and swaps the file name that follows for another one.
             writeFile(published(".sha256"), digest.substr(0, 66) + "korvel-other\n");
         }},
        {"damaged signature",
         [&] {
             std::string signature = readFile(published(".sha256.sig"));
             // Changes the byte at index 5 to a letter it is not, so the signature always differs
             // from the valid one.
             signature[5] = signature[5] == 'A' ? 'B' : 'A';
             writeFile(published(".sha256.sig"), signature);
         }},
        {"signature of another release's digest file",
         [&] {
             const std::string ours = readFile(published());
             // Publishing another build yields a valid signature over a different digest file;
             // republishing ours then restores our build and digest before that foreign signature
             // is put in place.
             publish("another build");
             const std::string otherSignature = readFile(published(".sha256.sig"));
             publish(ours);
             writeFile(published(".sha256.sig"), otherSignature);
         }},
        {"signature not base64", [&] { writeFile(published(".sha256.sig"), "%%%%\n"); }},
        {"empty signature file", [&] { writeFile(published(".sha256.sig"), ""); }},
        {"blank signature file", [&] { writeFile(published(".sha256.sig"), "\n"); }},
        {"an older signed build in place of the one the manifest names",
         [&] {
             const std::string announced = manifestDigest_;
             // The older build is signed correctly, but the expected digest is set back to the new
             // build's, so only the comparison with the manifest's digest can catch it.
             publish("#!/bin/sh\necho an older release\n");
             manifestDigest_ = announced;
         }},
        {"no digest file", [&] { fs::remove(published(".sha256")); }},
        {"no signature file", [&] { fs::remove(published(".sha256.sig")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Publishing again at the start of each case rewrites all three files, so a file removed
        // or spoiled in one case does not carry into the next.
        publish(kNewBuild);
        c.spoil();
        auto result = install(installed());
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().text().starts_with("download failed verification: ")) << result.error().text();
        expectUntouched();
    }
}

// Nothing is published, so the first request, for the build, gets a 404, which is reported by its
// status alone.
TEST_F(UpdateInstall, ReportsAMissingBuildByItsStatus) {
    auto result = install(installed());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "download failed: HTTP 404");
    expectUntouched();
}

TEST_F(UpdateInstall, GivesUpOnADownloadThatStopsHalfWay) {
    publish(kNewBuild);
    // The sandbox cuts the build's answer short, so the body ends before its announced length.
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
    // The build is delayed 3000 ms against an idle limit of 300 ms, so the client gives up long
    // before any byte arrives.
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
    // The executable is reached through a symlink in another directory; the link must stay a link
    // and the file it points to must get the new build.
    fs::create_symlink(installed(), linkDir + "/korvel");
    ASSERT_TRUE(install(linkDir + "/korvel"));
    EXPECT_TRUE(fs::is_symlink(linkDir + "/korvel"));
    EXPECT_EQ(readFile(installed()), kNewBuild);
    // Exactly one entry remains in the link's directory, so no temp file or backup was written
    // next to the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(linkDir), fs::directory_iterator()), 1);
}

TEST_F(UpdateInstall, ReplacesABackupLeftByAnEarlierUpdate) {
    publish(kNewBuild);
    // A stale .old from an earlier update must not block the swap, and it is gone afterwards.
    writeFile(installed() + ".old", "an older build");
    ASSERT_TRUE(install(installed()));
    EXPECT_EQ(readFile(installed()), kNewBuild);
    EXPECT_FALSE(fs::exists(installed() + ".old"));
}

TEST_F(UpdateInstall, LeavesAReadOnlyDirectoryAlone) {
    // Root ignores directory write permission, so the temp file could be created and the test
    // would not apply.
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
    // The temp file is created before any download, so a directory that cannot be written to costs
    // no request at all.
    EXPECT_TRUE(sandbox_->requests().empty());
}

TEST_F(UpdateInstall, LeavesAPackagedExecutableToItsPackageManager) {
    publish(kNewBuild);
    const std::string dpkg = dir_.path() + "/dpkg-info";
    fs::create_directories(dpkg);
    // A dpkg file list that names the installed path marks it as owned by that package.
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
    // The fake rpm exits 0 only for "-qf" followed by the installed path, which is how ownership
    // is reported.
    writeFile(rpm, "#!/bin/sh\n[ \"$1\" = -qf ] && [ \"$2\" = \"" + installed() + "\" ]\n");
    ::chmod(rpm.c_str(), 0755);
    // The first rpm path does not exist and is passed over; the second one is asked and claims the
    // file.
    settings_.packages.rpmPrograms = {dir_.path() + "/absent-rpm", rpm};
    auto owned = install(installed());
    ASSERT_FALSE(owned);
    EXPECT_EQ(owned.error().text(),
              installed() + " was installed by rpm; update korvel through that package manager instead");
    expectUntouched();
}

TEST_F(UpdateInstall, ReadsTheManifestOnlyWhenSigned) {
    const PublicKey key = decodePublicKey(settings_.publicKey).value();
    publishManifest(R"({"version":"v2.0.0","build_date":"2025-05-01"})");
    auto latest = getLatestVersion(settings_.webHost, key, settings_.web);
    ASSERT_TRUE(latest) << latest.error().text();
    EXPECT_EQ(latest->version, "v2.0.0");

    // A version of 1 << 20 (1048576) characters makes the manifest bigger than the 65536-byte
    // limit for manifests.
    publishManifest("{\"version\":\"" + std::string(1 << 20, 'v') + "\"}");
    auto huge = getLatestVersion(settings_.webHost, key, settings_.web);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().text(), "answer larger than 65536 bytes");

    publishManifest("<html>maintenance</html>");
    // The manifest is signed but not JSON, so it still fails to parse.
    EXPECT_FALSE(getLatestVersion(settings_.webHost, key, settings_.web));

    // Written without signing, the manifest is still paired with the signature of the previous
    // text, so it fails with a mismatch.
    writeFile(webRoot() + "/version.json", R"({"version":"v2.0.0"})");
    auto unsignedManifest = getLatestVersion(settings_.webHost, key, settings_.web);
    ASSERT_FALSE(unsignedManifest);
    EXPECT_EQ(unsignedManifest.error().text(),
              "manifest failed verification: signature does not match the release signing key");

    fs::remove(webRoot() + "/version.json.sig");
    auto noSignature = getLatestVersion(settings_.webHost, key, settings_.web);
    ASSERT_FALSE(noSignature);
    // With no signature file, the fetch of version.json.sig reports the 404; the manifest itself
    // was found.
    EXPECT_EQ(noSignature.error().text(), "cannot fetch version.json.sig: HTTP 404");

    fs::remove(webRoot() + "/version.json");
    auto missing = getLatestVersion(settings_.webHost, key, settings_.web);
    ASSERT_FALSE(missing);
    // The manifest is fetched before its signature, so a missing manifest is reported as a bare
    // 404.
    EXPECT_EQ(missing.error().text(), "HTTP 404");
}

TEST_F(UpdateInstall, ReachesTheWebHostThroughAnHTTPSProxy) {
    publishManifest(R"({"version":"v2.0.0"})");
    // The sandbox tunnels CONNECT to itself, so "localhost" on port 443 is it.
    settings_.web.proxy = {"http://" + settings_.webHost, ""};
    auto latest = getLatestVersion("localhost", decodePublicKey(settings_.publicKey).value(), settings_.web);
    ASSERT_TRUE(latest) << latest.error().text();
    EXPECT_EQ(latest->version, "v2.0.0");
    EXPECT_NE(sandbox_->log().find("CONNECT localhost:443 200"), std::string::npos) << sandbox_->log();
}

TEST_F(UpdateInstall, StopsAtOnceWhenUpToDateOrWithoutAKey) {
    // The announced version equals the current one, so the update stops after the check without
    // fetching any build.
    announce("v1.0.0");
    std::vector<std::string> lines;
    ASSERT_TRUE(update(lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"info Checking for updates...",
                                               "success Already up to date (version v1.0.0)"}));

    lines.clear();
    // With no signing key, the update refuses before it reports anything, so not even the
    // "checking" line appears.
    settings_.publicKey = "";
    auto refused = update(lines);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "this build of korvel cannot update itself: it was built without a release signing key");
    EXPECT_TRUE(lines.empty());
}

// The manifest decides what is installed, so one that cannot be read or
// verified stops the update before anything is downloaded.
TEST_F(UpdateInstall, DownloadsNothingOnAManifestItCannotVerify) {
    const std::string check = "Could not check for updates: ";
    const std::string mismatch = "manifest failed verification: signature does not match the release signing key";
    struct Case {
        std::string what;
        std::function<void()> spoil;
        std::string error;
    };
    const Case cases[] = {
        {"no manifest", [&] { fs::remove(webRoot() + "/version.json"); }, check + "HTTP 404"},
        {"no signature", [&] { fs::remove(webRoot() + "/version.json.sig"); },
         check + "cannot fetch version.json.sig: HTTP 404"},
        {"empty signature", [&] { writeFile(webRoot() + "/version.json.sig", ""); },
         check + "manifest failed verification: signature file is not base64"},
        {"blank signature", [&] { writeFile(webRoot() + "/version.json.sig", "\n"); },
         check + "manifest failed verification: signature file is not base64"},
        {"version changed after signing",
         [&] {
             std::string manifest = readFile(webRoot() + "/version.json");
             manifest.replace(manifest.find("v2.0.0"), 6, "v9.9.9");
             writeFile(webRoot() + "/version.json", manifest);
         },
         check + mismatch},
        {"the digest file's signature in place of the manifest's",
         [&] { fs::copy_file(published(".sha256.sig"), webRoot() + "/version.json.sig",
                             fs::copy_options::overwrite_existing); },
         check + mismatch},
        {"signed, but naming no build of this platform",
         [&] { publishManifest(R"({"version": "v2.0.0", "sha256": {"korvel-plan9-mips": ""}})"); },
         check + "the manifest gives no digest for " + name_},
        {"signed, but not JSON", [&] { publishManifest("<html>maintenance</html>"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish(kNewBuild);
        announce("v2.0.0");
        c.spoil();
        sandbox_->clearRequests();
        std::vector<std::string> lines;
        auto result = update(lines);
        ASSERT_FALSE(result);
        if (c.error.empty()) {
            EXPECT_TRUE(result.error().text().starts_with(check)) << result.error().text();
        } else {
            EXPECT_EQ(result.error().text(), c.error);
        }
        // Only the "checking" line may be reported; no "new version" or "downloading" line can
        // come before a manifest that fails.
        EXPECT_EQ(lines, std::vector<std::string>{"info Checking for updates..."});
        // Every request must be for the manifest or its signature; nothing under the build's name
        // was fetched.
        for (const auto& target : received()) EXPECT_TRUE(target.starts_with("/cli/version.json")) << target;
        expectUntouched();
    }
}

TEST_F(UpdateInstall, RefusesAnOlderReleaseUnlessAllowed) {
    struct Case {
        std::string version;
        bool older;  // than the running v1.0.0
    };
    // Against v1.0.0: a pre-release such as -rc.1 or -dirty and a name like "nightly" count as
    // older, while v1.0.1 and build metadata after '+' do not.
    const Case cases[] = {
        {"v0.9.9", true}, {"v1.0.0-rc.1", true}, {"nightly", true}, {"v1.0.1", false}, {"v1.0.0-dirty", true},
        {"v1.0.0+rebuilt", false},
    };
    for (const auto& c : cases) {
        for (const bool allowed : {false, true}) {
            SCOPED_TRACE(c.version + (allowed ? " with --allow-downgrade" : ""));
            // A successful earlier round replaced the old build, so each round starts from the old
            // build and a fresh release.
            writeFile(installed(), kOldBuild);
            publish(kNewBuild);
            announce(c.version);
            settings_.allowDowngrade = allowed;
            sandbox_->clearRequests();
            std::vector<std::string> lines;
            auto result = update(lines);
            if (c.older && !allowed) {
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().text(), "the published version " + c.version +
                                                     " is not newer than this one (v1.0.0); run \"korvel update "
                                                     "--allow-downgrade\" to install it anyway");
                // A refused downgrade fetches only the manifest and its signature.
                EXPECT_EQ(received(), (std::vector<std::string>{"/cli/version.json", "/cli/version.json.sig"}));
                expectUntouched();
            } else {
                ASSERT_TRUE(result) << result.error().text();
                EXPECT_EQ(lines, (std::vector<std::string>{
                                     "info Checking for updates...",
                                     "info New version available: " + c.version + " (current: v1.0.0)",
                                     "info Downloading " + name_ + "...", "success Updated to version " + c.version}));
                EXPECT_EQ(readFile(installed()), kNewBuild);
            }
        }
    }
}

// The manifest's version is the releaser's text, and still shown only in a
// form that cannot move the cursor or change colours.
TEST_F(UpdateInstall, ShowsTheManifestsVersionOnlyInItsSafeForm) {
    // With "dev" as the current version, any published name counts as newer, so the update goes
    // ahead and every report line shows the version.
    settings_.currentVersion = "dev";  // takes a release of any name
    publish(kNewBuild);
    announce("v2.0.0\x1b]0;owned\x07\x1b[2J\u202e");
    std::vector<std::string> lines;
    auto result = update(lines);
    ASSERT_TRUE(result) << result.error().text();
    // Escape bytes and the bidirectional override are shown as visible escape text, so the raw
    // bytes never reach the terminal.
    const std::string shown = "v2.0.0\\x1b]0;owned\\x07\\x1b[2J\\u202e";
    EXPECT_EQ(lines, (std::vector<std::string>{"info Checking for updates...",
                                               "info New version available: " + shown + " (current: dev)",
                                               "info Downloading " + name_ + "...",
                                               "success Updated to version " + shown}));

    // Refused as not newer, the version is quoted as safely.
    settings_.currentVersion = "v1.0.0";
    writeFile(installed(), kOldBuild);
    // Refusal runs on the same path with v1.0.0 current; the escape before the version must show
    // as text in the error too.
    announce("\x1b[31mv0.1.0");
    auto refused = update(lines);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("the published version \\x1b[31mv0.1.0 is not newer"))
        << refused.error().text();
}

// The swap stopped dead after each of its steps (as by a power cut or
// SIGKILL) always leaves a whole, runnable executable at the path.
TEST_F(UpdateInstall, LeavesAWorkingExecutableWhereverTheSwapStops) {
    struct Case {
        SwapStep step;
        std::string runs;  // what the executable at the path says afterwards
    };
    // Killed right after the backup is made, the old build is still at the path; from the
    // replacement on, the new one is.
    const Case cases[] = {{SwapStep::BackupMade, "old build\n"},
                          {SwapStep::Replaced, "new build\n"},
                          {SwapStep::DirectorySynced, "new build\n"},
                          {SwapStep::BackupRemoved, "new build\n"}};
    publish(kNewBuild);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // Clears what a killed child may have left, such as a temp file or a backup, so each case
        // starts from the old build alone.
        for (const auto& entry : fs::directory_iterator(binDir())) fs::remove(entry.path());
        writeFile(installed(), kOldBuild);
        ::chmod(installed().c_str(), 0755);
        // The swap runs in a forked child so that SIGKILL, like a power cut, ends only that
        // process with no cleanup run.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The hook is set in the child only; the parent's hooks are untouched.
            hooks_.swapStep = [&](SwapStep reached) {
                if (reached == c.step) ::kill(::getpid(), SIGKILL);
            };
            install(installed());
            ::_exit(0);  // the step was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Death by SIGKILL proves the chosen step was reached; a normal exit would mean it never
        // was.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the update did not reach the step";
        auto output = test::runProgram(installed(), {});
        EXPECT_EQ(output.status, 0);
        // Only the start of the output is compared, the length of the expected line, since the new
        // build prints padding after it.
        EXPECT_EQ(output.out.substr(0, c.runs.size()), c.runs);
    }
}

// A TLS web host whose answer is only the head given, then silence.
std::unique_ptr<test::HostileServer> webHostAnswering(const std::string& head, const std::string& body,
                                                      test::TestPKI& pki) {
    // Writes the given head and body, then holds the connection open without sending more, so only
    // a check that does not wait for the body can finish early.
    return std::make_unique<test::HostileServer>(
        [head, body](test::HostileConnection& c) {
            c.readRequest();
            // Stalls only if the write went through; a failed write drops the connection.
            if (c.write(head + body)) c.stall();
        },
        test::HostileServer::TLS{pki.path("server.pem"), pki.path("server.key")});
}

// Gives host:port by cutting the scheme off the server's https URL, the form webHost takes.
std::string hostPortOf(const test::HostileServer& server) {
    return server.url().substr(std::string("https://").size());
}

// Sizes are weighed against the limits before the body is read, and a body
// without a length is cut off at the limit; a stalled answer would
// otherwise cost the idle time.
TEST_F(UpdateInstall, RefusesAnswersLargerThanTheirLimit) {
    // With an idle limit of 5 seconds, a client that waited for the missing body would take that
    // long before failing, instead of failing on the header.
    settings_.web.idleTimeout = std::chrono::seconds(5);
    // The announced length is one byte over the download limit, so the size check must refuse it
    // from the header alone.
    const std::string announced =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kDownloadLimit + 1) + "\r\n\r\n";
    auto server = webHostAnswering(announced, "", *pki_);
    settings_.webHost = hostPortOf(*server);
    auto executable = install(installed());
    ASSERT_FALSE(executable);
    EXPECT_EQ(executable.error().text(),
              "download failed: answer larger than " + std::to_string(kDownloadLimit) + " bytes");
    expectUntouched();

    // The manifest fetch reaches the same server and is refused against its own, smaller limit of
    // 65536 bytes.
    auto manifest = getLatestVersion(settings_.webHost, decodePublicKey(settings_.publicKey).value(), settings_.web);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().text(), "answer larger than 65536 bytes");

    // Sent until the connection closes, with no length announced: cut off
    // at the limit, not at the end.
    settings_.downloadLimit = 1 << 20;
    auto closeDelimited = webHostAnswering("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                                           std::string(2 << 20, '#'), *pki_);
    settings_.webHost = hostPortOf(*closeDelimited);
    auto cut = install(installed());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text(), "failed to save download: answer larger than 1048576 bytes");
    expectUntouched();
}

// A web host may redirect only to https: the client never dials a plain
// address, even on its own machine.
TEST_F(UpdateInstall, NeverFollowsARedirectToPlainHTTP) {
    std::atomic<int> plainConnections = 0;
    // A plain server that only counts the connections made to it; the count must stay zero.
    test::HostileServer plain([&](test::HostileConnection& c) {
        ++plainConnections;
        c.readRequest();
    });
    const std::string target = plain.url() + "/cli/version.json";
    auto redirecting = std::make_unique<test::HostileServer>(
        [target](test::HostileConnection& c) {
            c.readRequest();
            // The TLS server answers the manifest request with a redirect to the plain server's
            // http URL.
            c.write("HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
        },
        test::HostileServer::TLS{pki_->path("server.pem"), pki_->path("server.key")});
    settings_.webHost = hostPortOf(*redirecting);
    std::vector<std::string> lines;
    auto result = update(lines);
    ASSERT_FALSE(result);
    // The error names the https request that was redirected, and the update stops at the manifest
    // check.
    EXPECT_EQ(result.error().text(), "Could not check for updates: GET https://" + settings_.webHost +
                                         "/cli/version.json: refused a redirect to an address that is not https");
    redirecting.reset();
    // Zero connections shows the redirect was refused before any plain connection was opened.
    EXPECT_EQ(plainConnections, 0);
    expectUntouched();
}

}  // namespace
}  // namespace korvel::update

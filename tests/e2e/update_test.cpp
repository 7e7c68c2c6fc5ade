// `korvel update`: a copy of korvel-update-test (web host "localhost",
// trusting the tests' release key) updates itself from the sandbox, reached
// through HTTPS_PROXY; releases are published with the release tools.
// Output is compared byte for byte, and the directory of the copy is checked
// for what the update left in it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "pty_process.hpp"
#include "sandbox_process.hpp"
#include "test_pki.hpp"
#include "update/release.hpp"

namespace {

using namespace korvel::test::ansi;
namespace fs = std::filesystem;
using korvel::test::ErrorStream;
using korvel::test::PtyProcess;
using korvel::test::readFile;
using korvel::test::RunOptions;
using korvel::test::RunResult;
using korvel::test::SandboxProcess;
using korvel::test::TempDir;
using korvel::test::TestPKI;
using korvel::test::writeFile;

const std::string currentVersion = KORVEL_VERSION;
const std::string nextVersion = KORVEL_UPDATE_NEXT_VERSION;
const std::string binaryName = korvel::update::getBinaryName();
const std::string kStandIn = "#!/bin/sh\necho 'a stand-in for the next release'\n";

class UpdateCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki_ = std::make_unique<TestPKI>("IP:127.0.0.1,DNS:localhost"); }
    static void TearDownTestSuite() { pki_.reset(); }

    void SetUp() override {
        fs::create_directories(webRoot());
        fs::create_directories(binDir());
        sandbox_ = std::make_unique<SandboxProcess>(std::vector<std::string>{
            "--tls-cert", pki_->path("server.pem"), "--tls-key", pki_->path("server.key"), "--web-root", webRoot()});
        fs::copy_file(KORVEL_UPDATE_TEST_BINARY, installed());
        fs::permissions(installed(), fs::perms(0755));
        oldBuild_ = readFile(installed());
    }

    std::string webRoot() const { return dir_.path() + "/web"; }
    std::string binDir() const { return dir_.path() + "/bin"; }
    std::string installed() const { return binDir() + "/korvel"; }
    std::string published(const std::string& suffix = "") const { return webRoot() + "/" + binaryName + suffix; }

    // Runs the installed copy with the sandbox as its proxy to every web
    // host, so "localhost" on port 443 is the sandbox.
    RunResult korvel(const std::vector<std::string>& args) {
        RunOptions options;
        options.env = environment();
        return korvel::test::runProgram(installed(), args, options);
    }

    std::map<std::string, std::string> environment() const {
        const std::string hostPort = sandbox_->url().substr(std::string("https://").size());
        auto env = korvel::test::korvelEnvironment(home_.path(), sandbox_->url());
        env["HTTPS_PROXY"] = "http://" + hostPort;
        env["SSL_CERT_FILE"] = pki_->path("ca.pem");
        return env;
    }

    // Publishes the signed manifest naming `version`, as a release does,
    // with the digest of the build published so far (and of every build
    // published after it).
    void announce(const std::string& version) {
        announced_ = version;
        writeManifest();
    }

    void writeManifest() {
        if (announced_.empty()) return;
        if (!fs::exists(published(".sha256"))) {
            // Nothing published yet: a manifest that names no executable.
            writeFile(webRoot() + "/version.json",
                      nlohmann::json{{"version", announced_}, {"build_date", "2026-12-01"}}.dump());
            runTool({KORVEL_SIGN_FILE, KORVEL_UPDATE_TEST_KEY, webRoot() + "/version.json"});
            return;
        }
        runTool({KORVEL_WRITE_MANIFEST, KORVEL_UPDATE_TEST_KEY, webRoot(), announced_, "2026-12-01"});
    }

    static void runTool(const std::vector<std::string>& args) {
        const auto result = korvel::test::runProgram("/bin/bash", args);
        ASSERT_EQ(result.status, 0) << args.front() << ": " << result.err;
    }

    // Puts a build on the web host with its digest and signature. Only a
    // test that runs what it swapped in needs the real korvel-update-next;
    // the others take a few bytes, which spares a download of an executable
    // that is hundreds of megabytes under the sanitizers.
    void publish(const std::string& build = kStandIn) {
        writeFile(published(), build);
        publishedBuild_ = build;
        runTool({KORVEL_SIGN_RELEASE, KORVEL_UPDATE_TEST_KEY, published()});
        writeManifest();
    }

    // Replaces the digest file with `text` signed with the release key, so
    // only what it says can be wrong.
    void publishSignedDigestFile(const std::string& text) {
        writeFile(published(".sha256"), text);
        const auto signing = korvel::test::runProgram(
            "/bin/sh", {"-c", R"(openssl pkeyutl -sign -rawin -inkey "$1" -in "$2" | openssl base64 -A >"$2.sig")",
                        "sh", KORVEL_UPDATE_TEST_KEY, published(".sha256")});
        ASSERT_EQ(signing.status, 0) << signing.err;
    }

    std::vector<std::string> filesBesideTheExecutable() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(binDir())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    void expectUntouched() {
        EXPECT_TRUE(readFile(installed()) == oldBuild_) << "the installed executable changed";
        EXPECT_EQ(filesBesideTheExecutable(), std::vector<std::string>{"korvel"});
    }

    void expectReplacedByPublished() {
        EXPECT_TRUE(readFile(installed()) == publishedBuild_) << "not the published build";
        EXPECT_EQ(filesBesideTheExecutable(), std::vector<std::string>{"korvel"});
    }

    std::vector<std::string> received() const {
        std::vector<std::string> targets;
        for (const auto& request : sandbox_->requests()) targets.push_back(request["target"].get<std::string>());
        return targets;
    }

    static std::string checkingThenNew() {
        return kInfoMark + "Checking for updates...\n" + kInfoMark + "New version available: " + nextVersion +
               " (current: " + currentVersion + ")\n" + kInfoMark + "Downloading " + binaryName + "...\n";
    }

    static inline std::unique_ptr<TestPKI> pki_;
    TempDir dir_;
    TempDir home_;
    std::unique_ptr<SandboxProcess> sandbox_;
    std::string oldBuild_;
    std::string publishedBuild_;
    std::string announced_;
};

TEST_F(UpdateCommand, StopsWhenTheManifestNamesThisVersion) {
    announce(currentVersion);
    // --json changes nothing here.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"update"}, {"update", "--json"}}) {
        const auto result = korvel(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out,
                  kInfoMark + "Checking for updates...\n" + kOkMark + "Already up to date (version " + currentVersion + ")\n");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(received(), (std::vector<std::string>{"/cli/version.json", "/cli/version.json.sig", "/cli/version.json",
                                                    "/cli/version.json.sig"}));
    expectUntouched();
}

TEST_F(UpdateCommand, SwapsInTheNewReleaseWhichThenRuns) {
    announce(nextVersion);
    publish(readFile(KORVEL_UPDATE_NEXT_BINARY));
    const auto result = korvel({"update"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, checkingThenNew() + kOkMark + "Updated to version " + nextVersion + "\n");
    EXPECT_EQ(result.err, "");
    expectReplacedByPublished();

    // What was swapped in is a working korvel of the new version.
    const auto version = korvel({"version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("\033[1mKorvel CLI\033[0m version \033[36m" + nextVersion + "\033[0m"))
        << version.out;
    const auto again = korvel({"update"});
    EXPECT_EQ(again.out,
              kInfoMark + "Checking for updates...\n" + kOkMark + "Already up to date (version " + nextVersion + ")\n");
}

// With standard error on a terminal the download draws a bar there, and
// the bar is erased before the next line. Every other test here runs with
// standard error a pipe and sees none of it.
TEST_F(UpdateCommand, ShowsTheDownloadOnATerminalUnlessQuiet) {
    announce(nextVersion);
    // Large enough to arrive in many reads, so the bar is drawn more than once.
    publish(kStandIn + std::string(4 << 20, '#'));
    PtyProcess terminal(installed(), {"update"}, environment(), 30, 100, ErrorStream::Terminal);
    ASSERT_EQ(terminal.wait(std::chrono::seconds(60)), 0) << terminal.output();
    const std::string shown = terminal.output();
    // The last drawing: the whole bar, bytes of the known total, the rate;
    // then the line erased and the success line in its place.
    const std::string successLine = kEraseLine + kOkMark + "Updated to version " + nextVersion + "\r\n";
    ASSERT_TRUE(shown.ends_with(successLine)) << shown;
    const std::string drawn = shown.substr(0, shown.size() - successLine.size());
    const std::size_t lastDrawing = drawn.rfind(kEraseLine);
    ASSERT_NE(lastDrawing, std::string::npos) << shown;
    const std::string bar = drawn.substr(lastDrawing + kEraseLine.size());
    EXPECT_TRUE(std::regex_match(bar, std::regex(R"(\[#{30}\] 100%  ([0-9.]+ (?:B|KiB|MiB)) / \1  [0-9.]+ (?:B|KiB|MiB)/s)")))
        << bar;
    EXPECT_NE(shown.find("Downloading " + binaryName + "...\r\n" + kEraseLine + "["), std::string::npos) << shown;
    expectReplacedByPublished();

    fs::copy_file(KORVEL_UPDATE_TEST_BINARY, installed(), fs::copy_options::overwrite_existing);
    PtyProcess quiet(installed(), {"update", "--quiet"}, environment(), 30, 100, ErrorStream::Terminal);
    ASSERT_EQ(quiet.wait(std::chrono::seconds(60)), 0) << quiet.output();
    EXPECT_EQ(quiet.output(), "");
    expectReplacedByPublished();
}

// What the manifest says decides what is installed, so an update whose
// manifest cannot be read or verified stops there: nothing is downloaded.
TEST_F(UpdateCommand, StopsWhenTheManifestCannotBeVerified) {
    const std::string check = "Could not check for updates: ";
    const std::string mismatch = "manifest failed verification: signature does not match the release signing key";
    struct Case {
        std::string what;
        std::function<void()> spoil;
        std::string error;  // empty: only its start is known
    };
    const Case cases[] = {
        {"connection dropped", [&] { sandbox_->setFaults({{{"path", "/cli/version.json"}, {"drop", true}}}); }, ""},
        {"not published", [&] { fs::remove(webRoot() + "/version.json"); }, check + "HTTP 404"},
        {"not JSON, unsigned", [&] { writeFile(webRoot() + "/version.json", "<html>maintenance</html>"); },
         check + mismatch},
        {"no signature", [&] { fs::remove(webRoot() + "/version.json.sig"); },
         check + "cannot fetch version.json.sig: HTTP 404"},
        {"empty signature", [&] { writeFile(webRoot() + "/version.json.sig", ""); },
         check + "manifest failed verification: signature file is not base64"},
        {"blank signature", [&] { writeFile(webRoot() + "/version.json.sig", "  \n"); },
         check + "manifest failed verification: signature file is not base64"},
        {"another version written over the signed one",
         [&] {
             std::string manifest = readFile(webRoot() + "/version.json");
             manifest.replace(manifest.find(nextVersion), nextVersion.size(), "v9.9.9");
             writeFile(webRoot() + "/version.json", manifest);
         },
         check + mismatch},
        {"an escape in an unsigned version",
         [&] { writeFile(webRoot() + "/version.json", R"({"version":"\u001b]0;owned\u0007v9"})"); },
         check + mismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        announce(nextVersion);
        publish();
        sandbox_->clearFaults();
        sandbox_->clearRequests();
        c.spoil();
        const auto result = korvel({"update"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, kInfoMark + "Checking for updates...\n");
        if (c.error.empty()) {
            EXPECT_TRUE(result.err.starts_with(check)) << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        } else {
            EXPECT_EQ(result.err, c.error + "\n");
        }
        for (const auto& target : received()) EXPECT_TRUE(target.starts_with("/cli/version.json")) << target;
        expectUntouched();
    }
}

TEST_F(UpdateCommand, KeepsTheInstalledExecutableWhenVerificationFails) {
    const std::string reject = "download failed verification: ";
    struct Case {
        std::string what;
        std::function<void()> spoil;
        std::string error;
    };
    const Case cases[] = {
        {"build changed after signing",
         [&] { writeFile(published(), readFile(published()) + "tampered"); },
         reject + "SHA-256 digest of the download does not match the published one"},
        {"signed digest file names another file",
         [&] { publishSignedDigestFile(readFile(published(".sha256")).substr(0, 66) + "korvel-other\n"); },
         reject + "digest file is for another file"},
        {"signed digest one digit short",
         [&] { publishSignedDigestFile(readFile(published(".sha256")).substr(1)); },
         reject + "digest file is not one line of 64 hex digits, two blanks and a file name"},
        {"digest file changed after signing",
         [&] { writeFile(published(".sha256"), std::string(64, '0') + "  " + binaryName + "\n"); },
         reject + "signature does not match the release signing key"},
        {"damaged signature",
         [&] {
             std::string signature = readFile(published(".sha256.sig"));
             signature[5] = signature[5] == 'A' ? 'B' : 'A';
             writeFile(published(".sha256.sig"), signature);
         },
         reject + "signature does not match the release signing key"},
        {"signature of another file",
         [&] {
             const std::string ours = readFile(published());
             publish("another build");
             const std::string otherSignature = readFile(published(".sha256.sig"));
             publish(ours);
             writeFile(published(".sha256.sig"), otherSignature);
         },
         reject + "signature does not match the release signing key"},
        {"empty signature file", [&] { writeFile(published(".sha256.sig"), ""); },
         reject + "signature file is not base64"},
        {"blank signature file", [&] { writeFile(published(".sha256.sig"), "\n"); },
         reject + "signature file is not base64"},
        {"an older release, signed, served in place of the announced one",
         [&] {
             const std::string manifest = readFile(webRoot() + "/version.json");
             const std::string manifestSignature = readFile(webRoot() + "/version.json.sig");
             publish("#!/bin/sh\necho an older release\n");
             writeFile(webRoot() + "/version.json", manifest);
             writeFile(webRoot() + "/version.json.sig", manifestSignature);
         },
         reject + "SHA-256 digest of the download does not match the signed manifest"},
        {"no digest file", [&] { fs::remove(published(".sha256")); },
         reject + "cannot fetch " + binaryName + ".sha256: HTTP 404"},
        {"no signature file", [&] { fs::remove(published(".sha256.sig")); },
         reject + "cannot fetch " + binaryName + ".sha256.sig: HTTP 404"},
    };
    announce(nextVersion);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish();
        c.spoil();
        const auto result = korvel({"update"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, checkingThenNew());
        EXPECT_EQ(result.err, c.error + "\n");
        expectUntouched();
    }
}

TEST_F(UpdateCommand, ReportsAMissingDownloadByItsStatus) {
    announce(nextVersion);
    publish();
    fs::remove(published());
    const auto result = korvel({"update"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, checkingThenNew());
    EXPECT_EQ(result.err, "download failed: HTTP 404\n");
    expectUntouched();
    EXPECT_EQ(received(),
              (std::vector<std::string>{"/cli/version.json", "/cli/version.json.sig", "/cli/" + binaryName}));
}

// Under -o json the versions are the one document on standard output, the
// lines go to standard error, and a failure is an error object there.
TEST_F(UpdateCommand, GivesTheVersionsAsADocument) {
    announce(currentVersion);
    const auto current = korvel({"update", "-o", "json"});
    EXPECT_EQ(current.status, 0) << current.err;
    EXPECT_EQ(nlohmann::json::parse(current.out),
              (nlohmann::json{{"current_version", currentVersion}, {"latest_version", currentVersion}, {"updated", false}}));
    EXPECT_NE(current.err.find("Already up to date"), std::string::npos) << current.err;

    announce(nextVersion);
    publish();
    fs::remove(published());
    const auto failed = korvel({"update", "-o", "json"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    const auto error = nlohmann::json::parse(failed.err.substr(failed.err.rfind("{\"error\"")));
    EXPECT_EQ(error["error"]["message"], "download failed: HTTP 404");
    EXPECT_EQ(error["error"]["kind"], "server");
    expectUntouched();

    publish();
    const auto updated = korvel({"-o", "yaml", "update"});
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.out, "current_version: \"" + currentVersion + "\"\nlatest_version: \"" + nextVersion +
                               "\"\nupdated: true\n");
    EXPECT_NE(updated.err.find("Updated to version " + nextVersion), std::string::npos) << updated.err;
    expectReplacedByPublished();
}

TEST_F(UpdateCommand, QuietUpdateSaysNothingButErrorsStillShow) {
    announce(nextVersion);
    publish();
    fs::remove(published());
    const auto failed = korvel({"--quiet", "update"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "download failed: HTTP 404\n");

    publish();
    const auto result = korvel({"update", "-q"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    expectReplacedByPublished();
}

TEST_F(UpdateCommand, ReplacesABackupLeftByAnEarlierUpdate) {
    announce(nextVersion);
    publish();
    writeFile(installed() + ".old", "a backup an earlier update could not remove");
    const auto result = korvel({"update"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, checkingThenNew() + kOkMark + "Updated to version " + nextVersion + "\n");
    expectReplacedByPublished();
}

// Interrupted while its download sits beside the executable (here: while
// it waits for the digest file), the update removes it on the way out.
TEST_F(UpdateCommand, LeavesNothingBehindWhenInterrupted) {
    announce(nextVersion);
    publish(kStandIn + std::string(1 << 20, '#'));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        sandbox_->setFaults({{{"path", "/cli/" + binaryName + ".sha256"}, {"delay_ms", 60000}}});
        PtyProcess update(installed(), {"update"}, environment());
        // Bounded by the kill guard of PtyProcess: the download is whole
        // once the digest file is asked for.
        bool asked = false;
        for (int i = 0; i < 1000 && !asked; ++i) {
            const auto targets = received();
            asked = std::find(targets.begin(), targets.end(), "/cli/" + binaryName + ".sha256") != targets.end();
            if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(asked);
        ASSERT_EQ(filesBesideTheExecutable().size(), 2u) << "no download beside the executable";
        update.signal(signal);
        EXPECT_EQ(update.wait(std::chrono::seconds(10)), 128 + signal);
        expectUntouched();
        sandbox_->clearFaults();
        sandbox_->clearRequests();
    }
}

TEST(UpdateWithoutAKey, RefusesBeforeFetchingAnything) {
    if (std::string(KORVEL_MAIN_UPDATE_PUBLIC_KEY) != "") GTEST_SKIP() << "this build of korvel has a release key";
    SandboxProcess sandbox;
    TempDir home;
    RunOptions options;
    // Were anything fetched, it would go to the sandbox, never to the real web host.
    const std::string hostPort = sandbox.url().substr(std::string("http://").size());
    options.env = korvel::test::korvelEnvironment(home.path(), sandbox.url());
    options.env["HTTPS_PROXY"] = "http://" + hostPort;
    const auto result = korvel::test::runKorvel({"update"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "this build of korvel cannot update itself: it was built without a release signing key\n");
    EXPECT_TRUE(sandbox.requests().empty());
}

}  // namespace

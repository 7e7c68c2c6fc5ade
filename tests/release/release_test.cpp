// The release scripts/release.sh made, as users and the web host get it:
// tests/release/run.sh makes one signed with the tests' release key and runs
// these against it (KORVEL_RELEASE_DIR, KORVEL_RELEASE_VERSION, and the
// commit's short hash and date as KORVEL_RELEASE_COMMIT and
// KORVEL_RELEASE_DATE), with a korvel built from before the manifest was
// signed (KORVEL_RELEASE_OLD_KORVEL, version KORVEL_RELEASE_OLD_VERSION).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ansi.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"
#include "test_pki.hpp"

namespace {

using namespace korvel::test::ansi;
namespace fs = std::filesystem;
using korvel::test::readFile;
using korvel::test::RunOptions;
using korvel::test::RunResult;
using korvel::test::runProgram;
using korvel::test::SandboxProcess;
using korvel::test::TempDir;
using korvel::test::TestPKI;

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

const std::string releaseDir = fromEnvironment("KORVEL_RELEASE_DIR");
const std::string releaseVersion = fromEnvironment("KORVEL_RELEASE_VERSION");
const std::string releaseDebVersion = fromEnvironment("KORVEL_RELEASE_DEB_VERSION");
const std::string releaseCommit = fromEnvironment("KORVEL_RELEASE_COMMIT");
const std::string releaseDate = fromEnvironment("KORVEL_RELEASE_DATE");
const std::string oldKorvel = fromEnvironment("KORVEL_RELEASE_OLD_KORVEL");
const std::string oldVersion = fromEnvironment("KORVEL_RELEASE_OLD_VERSION");
const std::string qemu = "/usr/bin/qemu-aarch64-static";

std::string published(const std::string& name) {
    return releaseDir + "/" + name;
}

RunResult shell(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{"-c", script, "sh"};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram("/bin/sh", all);
}

class Release : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki_ = std::make_unique<TestPKI>("IP:127.0.0.1,DNS:localhost"); }
    static void TearDownTestSuite() { pki_.reset(); }

    // A sandbox over TLS that also serves a directory (the release's) as
    // the web host's /cli/.
    void startSandbox(const std::string& webRoot = releaseDir) {
        sandbox_ = std::make_unique<SandboxProcess>(std::vector<std::string>{
            "--tls-cert", pki_->path("server.pem"), "--tls-key", pki_->path("server.key"), "--web-root", webRoot});
        sandbox_->writeCredentials(home_.path());
    }

    RunOptions environment() const {
        RunOptions options;
        const std::string hostPort = sandbox_->url().substr(std::string("https://").size());
        options.env = {{"HOME", home_.path()},
                       {"KORVEL_API_URL", sandbox_->url()},
                       {"HTTPS_PROXY", "http://" + hostPort},
                       {"SSL_CERT_FILE", pki_->path("ca.pem")}};
        return options;
    }

    static inline std::unique_ptr<TestPKI> pki_;
    TempDir home_;
    std::unique_ptr<SandboxProcess> sandbox_;
};

TEST_F(Release, DirectoryHoldsExactlyTheWebHostsFiles) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(releaseDir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> releaseFiles{"korvel-linux-amd64", "korvel-linux-arm64",
                                                "korvel_" + releaseDebVersion + "_amd64.deb",
                                                "korvel_" + releaseDebVersion + "_arm64.deb"};
    std::vector<std::string> expected{"version.json", "version.json.sig"};
    for (const auto& name : releaseFiles) {
        expected.insert(expected.end(), {name, name + ".sha256", name + ".sha256.sig"});
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    const auto manifest = nlohmann::json::parse(readFile(releaseDir + "/version.json"));
    EXPECT_EQ(manifest.at("version"), releaseVersion);
    EXPECT_EQ(manifest.at("build_date"), releaseDate);
    // The digest of each executable and package, as its digest file gives it.
    nlohmann::json digests = nlohmann::json::object();
    for (const auto& name : releaseFiles) digests[name] = readFile(releaseDir + "/" + name + ".sha256").substr(0, 64);
    EXPECT_EQ(manifest.at("sha256"), digests);
}

// What would make two builds of one commit differ: the time of the build or
// a path of the machine that built it.
TEST_F(Release, ExecutablesHoldNothingOfTheBuildingMachine) {
    for (const std::string name : {"korvel-linux-amd64", "korvel-linux-arm64"}) {
        SCOPED_TRACE(name);
        const std::string bytes = readFile(published(name));
        EXPECT_EQ(bytes.find(KORVEL_SOURCE_DIR), std::string::npos);
        EXPECT_EQ(bytes.find("build-release"), std::string::npos);
    }
}

// What the README tells users to run on a download, with the public key the
// README tells them to make from the release key.
TEST_F(Release, DownloadsCheckByHandAsTheReadmeSays) {
    const std::string check = R"(set -e
        cd "$1"
        openssl pkey -in "$2" -pubout -out "$3/release.pub"
        for name in korvel-linux-amd64 korvel-linux-arm64; do
            sha256sum -c "$name.sha256"
            openssl base64 -d -A -in "$name.sha256.sig" -out "$3/$name.sha256.sig.raw"
            openssl pkeyutl -verify -pubin -inkey "$3/release.pub" -rawin -in "$name.sha256" -sigfile "$3/$name.sha256.sig.raw"
        done
        openssl base64 -d -A -in version.json.sig -out "$3/version.json.sig.raw"
        openssl pkeyutl -verify -pubin -inkey "$3/release.pub" -rawin -in version.json -sigfile "$3/version.json.sig.raw")";
    TempDir scratch;
    const auto checked = shell(check, {releaseDir, KORVEL_UPDATE_TEST_KEY, scratch.path()});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out,
              "korvel-linux-amd64: OK\nSignature Verified Successfully\n"
              "korvel-linux-arm64: OK\nSignature Verified Successfully\n"
              "Signature Verified Successfully\n");
}

TEST_F(Release, ExecutablesNeedOnlyTheCLibrary) {
    struct Case {
        std::string name;
        std::string machine;  // as file(1) names it
    };
    for (const Case& c : {Case{"korvel-linux-amd64", "x86-64"}, Case{"korvel-linux-arm64", "ARM aarch64"}}) {
        SCOPED_TRACE(c.name);
        const auto described = runProgram("/usr/bin/file", {"-b", published(c.name)});
        ASSERT_EQ(described.status, 0) << described.err;
        EXPECT_TRUE(described.out.starts_with("ELF 64-bit LSB pie executable, " + c.machine + ","))
            << described.out;
        EXPECT_NE(described.out.find("dynamically linked"), std::string::npos) << described.out;
        EXPECT_NE(described.out.find(", stripped"), std::string::npos) << described.out;

        const auto dynamic = runProgram("/usr/bin/readelf", {"-d", published(c.name)});
        ASSERT_EQ(dynamic.status, 0) << dynamic.err;
        // glibc's own libraries only: OpenSSL, c-ares and the C++ runtime
        // are linked in.
        const std::set<std::string> glibc{"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"};
        std::istringstream lines(dynamic.out);
        int needed = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("(NEEDED)") == std::string::npos) continue;
            ++needed;
            const auto open = line.find('['), close = line.find(']');
            ASSERT_NE(close, std::string::npos) << line;
            EXPECT_TRUE(glibc.contains(line.substr(open + 1, close - open - 1))) << line;
        }
        EXPECT_GT(needed, 0);
    }
}

// The arm64 build, run by qemu, answers exactly as the amd64 build does,
// over TLS to the API.
TEST_F(Release, ArmExecutableAnswersAsTheAmd64One) {
    startSandbox();
    const std::string arm = published("korvel-linux-arm64");
    const std::string amd = published("korvel-linux-amd64");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"version"}, {"price"}, {"service", "list"}}) {
        SCOPED_TRACE(args.front());
        std::vector<std::string> underQemu{arm};
        underQemu.insert(underQemu.end(), args.begin(), args.end());
        const auto fromArm = runProgram(qemu, underQemu, environment());
        const auto fromAmd = runProgram(amd, args, environment());
        EXPECT_EQ(fromArm.status, 0) << fromArm.err;
        EXPECT_EQ(fromArm.err, "");
        EXPECT_EQ(fromArm.out, fromAmd.out);
        EXPECT_EQ(fromArm.err, fromAmd.err);
        EXPECT_EQ(fromArm.status, fromAmd.status);
        if (args.front() == "version") {
            EXPECT_EQ(fromArm.out, "\033[1mKorvel CLI\033[0m version \033[36m" + releaseVersion + "\033[0m (build " +
                                       releaseDate + ", commit " + releaseCommit + ")\n");
        } else if (args.front() == "price") {
            EXPECT_TRUE(fromArm.out.starts_with("\n\033[1mKorvel VPS Pricing\033[0m\n")) << fromArm.out;
            EXPECT_NE(fromArm.out.find("Rp 20.000/vCPU/month"), std::string::npos) << fromArm.out;
        } else {
            EXPECT_NE(fromArm.out.find("Your Services"), std::string::npos) << fromArm.out;
        }
    }
    // Both list calls reached the sandbox.
    int lists = 0;
    for (const auto& request : sandbox_->requests()) lists += request["target"] == "/vps/list";
    EXPECT_EQ(lists, 2);
}

// Installs `korvel` into a fresh directory and runs "korvel update" from it
// against the sandbox, then checks that the release's amd64 build is what
// runs there.
void expectUpdatesItself(const std::string& korvel, const std::string& runningVersion, const RunOptions& options) {
    TempDir bin;
    const std::string installed = bin.path() + "/korvel";
    fs::copy_file(korvel, installed);
    fs::permissions(installed, fs::perms(0755));

    const auto updated = runProgram(installed, {"update"}, options);
    EXPECT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.err, "");
    EXPECT_EQ(updated.out, kInfoMark + "Checking for updates...\n" + kInfoMark + "New version available: " + releaseVersion +
                               " (current: " + runningVersion + ")\n" + kInfoMark +
                               "Downloading korvel-linux-amd64...\n" + kOkMark + "Updated to version " +
                               releaseVersion + "\n");
    EXPECT_TRUE(readFile(installed) == readFile(published("korvel-linux-amd64"))) << "not the released executable";

    const auto version = runProgram(installed, {"version"}, options);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("\033[1mKorvel CLI\033[0m version \033[36m" + releaseVersion + "\033[0m"))
        << version.out;
}

// A korvel released before the manifest was signed, trusting the tests'
// release key, still updates itself to a release the script makes now.
TEST_F(Release, KorvelOfBeforeTheSignedManifestUpdatesItselfToTheRelease) {
    ASSERT_NE(oldVersion, releaseVersion);
    startSandbox();
    expectUpdatesItself(oldKorvel, oldVersion, environment());
}

// A korvel of this commit (another version) checks the signed manifest:
// it updates from the release, and refuses a copy of it whose manifest
// was changed after signing, downloading nothing.
TEST_F(Release, KorvelChecksTheSignedManifestOfTheRelease) {
    ASSERT_NE(std::string(KORVEL_UPDATE_TEST_VERSION), releaseVersion);
    startSandbox();
    expectUpdatesItself(KORVEL_UPDATE_TEST_BINARY, KORVEL_UPDATE_TEST_VERSION, environment());

    TempDir altered;
    for (const auto& entry : fs::directory_iterator(releaseDir)) {
        fs::copy_file(entry.path(), altered.path() + "/" + entry.path().filename().string());
    }
    std::string manifest = readFile(altered.path() + "/version.json");
    manifest.replace(manifest.find(releaseVersion), releaseVersion.size(), "v99.0.0");
    korvel::test::writeFile(altered.path() + "/version.json", manifest);
    startSandbox(altered.path());
    TempDir bin;
    const std::string installed = bin.path() + "/korvel";
    fs::copy_file(KORVEL_UPDATE_TEST_BINARY, installed);
    const auto refused = runProgram(installed, {"update"}, environment());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "Could not check for updates: manifest failed verification: signature does not match the release "
              "signing key\n");
    for (const auto& request : sandbox_->requests()) {
        EXPECT_TRUE(request["target"].get<std::string>().starts_with("/cli/version.json")) << request["target"];
    }
    EXPECT_TRUE(readFile(installed) == readFile(KORVEL_UPDATE_TEST_BINARY)) << "the executable changed";
}

}  // namespace

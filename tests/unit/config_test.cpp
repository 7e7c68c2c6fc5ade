/*
 * Tests the configuration store: how the API URL is chosen from the environment, the config file
 * and the build-time default, and how credentials are saved, loaded and deleted under
 * $HOME/.korvel. A fixture points HOME at a fresh temporary directory for each test, so every path
 * the store resolves lands there, and it restores HOME afterwards. The tests cover the exact file
 * format and permissions, keeping the old file when a write fails, refusing non-regular or
 * oversized files, and refusing tokens that hold control characters. A helper thread keeps opening
 * FIFOs for writing, so a loader that blocks on one fails its check instead of hanging the run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>

#include "config/config.hpp"
#include "process.hpp"

using namespace korvel;
using korvel::test::readFile;
using korvel::test::TempDir;
using korvel::test::writeFile;

namespace {

// Points HOME at a fresh directory and clears KORVEL_API_URL for one test.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If HOME was unset, savedHome_ stays empty and TearDown sets HOME to the empty string
        // rather than unsetting it.
        if (const char* h = std::getenv("HOME")) savedHome_ = h;
        ::setenv("HOME", home_.path().c_str(), 1);
        ::unsetenv("KORVEL_API_URL");
    }
    void TearDown() override {
        ::setenv("HOME", savedHome_.c_str(), 1);
        ::unsetenv("KORVEL_API_URL");
    }
    std::string dir() const { return home_.path() + "/.korvel"; }
    // Keeps only the permission bits. The stat result is not checked, so a missing path reads as 0
    // from the zeroed struct.
    static unsigned mode(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }

    TempDir home_;
    std::string savedHome_;
};

}  // namespace

TEST_F(ConfigTest, APIURLPrecedence) {
    // With no variable and no config file, the build-time default is used.
    EXPECT_EQ(config::getAPIURL(), KORVEL_DEFAULT_API_URL);

    // An unknown member such as "other" does not stop api_url from being read.
    writeFile(dir() + "/config.json", R"({"api_url": "https://from-file.test", "other": 1})");
    EXPECT_EQ(config::getAPIURL(), "https://from-file.test");

    ::setenv("KORVEL_API_URL", "", 1);  // empty counts as unset
    EXPECT_EQ(config::getAPIURL(), "https://from-file.test");

    ::setenv("KORVEL_API_URL", " http://env.test/api/ ", 1);  // used unchanged
    EXPECT_EQ(config::getAPIURL(), " http://env.test/api/ ");
}

TEST_F(ConfigTest, UnusableConfigFileFallsBackToDefault) {
    // An empty api_url, broken JSON, a wrong type, a non-object and an empty file all fall back to
    // the default.
    for (const char* content : {R"({"api_url": ""})", "{not json", R"({"api_url": 5})", "[]", ""}) {
        writeFile(dir() + "/config.json", content);
        EXPECT_EQ(config::getAPIURL(), KORVEL_DEFAULT_API_URL) << content;
    }
    // The last content written is the empty file, which loadConfig reports as an error, unlike the
    // missing file in the next test.
    EXPECT_FALSE(config::loadConfig().has_value());
}

TEST_F(ConfigTest, MissingConfigFileIsAnEmptyConfig) {
    auto cfg = config::loadConfig();
    ASSERT_TRUE(cfg.has_value());
    EXPECT_EQ(cfg->apiURL, "");
}

TEST_F(ConfigTest, SaveWritesIndentedJSONWithoutEmptyFieldsOrTrailingNewline) {
    ASSERT_TRUE(config::saveCredentials({"tok<&>", "", "", 1767225600}));
    EXPECT_EQ(readFile(dir() + "/credentials"),
              "{\n  \"access_token\": \"tok\\u003c\\u0026\\u003e\",\n  \"expires_at\": 1767225600\n}");
    // The directory is private to its owner, and the file is readable and writable only by its
    // owner.
    EXPECT_EQ(mode(dir()), 0700u);
    EXPECT_EQ(mode(dir() + "/credentials"), 0600u);

    auto loaded = config::loadCredentials();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->accessToken, "tok<&>");
    EXPECT_EQ(loaded->expiresAt, 1767225600);
}

TEST_F(ConfigTest, SecondSaveLeavesNoStaleKeys) {
    ASSERT_TRUE(config::saveCredentials({"a", "refresh", "me@example.com", 5}));
    EXPECT_EQ(readFile(dir() + "/credentials"),
              "{\n  \"access_token\": \"a\",\n  \"refresh_token\": \"refresh\",\n"
              "  \"email\": \"me@example.com\",\n  \"expires_at\": 5\n}");
    // The file is rewritten whole. An empty access_token is still written, while empty strings and
    // a zero expiry are dropped.
    ASSERT_TRUE(config::saveCredentials({"", "", "", 0}));
    EXPECT_EQ(readFile(dir() + "/credentials"), "{\n  \"access_token\": \"\"\n}");
}

TEST_F(ConfigTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    ASSERT_TRUE(config::saveCredentials({"old", "", "", 1}));
    const std::string before = readFile(dir() + "/credentials");

    // A file-size limit makes the write fail halfway, even for root.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, to 16 bytes. SIGXFSZ is ignored above so that exceeding the
    // limit makes the write return an error instead of killing the test process.
    struct rlimit tiny = saved;
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    // A 4096-byte token makes the output surely exceed 16 bytes. The limit is restored right
    // after, so the reads below are not cut short.
    auto result = config::saveCredentials({std::string(4096, 't'), "", "", 2});
    ::setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().text().find("write"), std::string::npos) << result.error().text();
    EXPECT_EQ(readFile(dir() + "/credentials"), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir())) ++entries;
    // Only "credentials" may remain in the directory, so the temporary file must have been removed
    // after the failed write.
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST_F(ConfigTest, ConfigPathThatIsAFileIsAnError) {
    // A regular file sits where the directory should be, and the error must name that path.
    writeFile(home_.path() + "/.korvel", "not a directory");
    auto result = config::saveCredentials({"a", "", "", 1});
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().text().find(".korvel"), std::string::npos) << result.error().text();
}

TEST_F(ConfigTest, CredentialsWithAHugeNumberInAMemberNobodyReadsStillRead) {
    // 1e999 overflows a double; a member the loader ignores must not make the load fail.
    writeFile(dir() + "/credentials", R"({"access_token":"tok","zzz":1e999})");
    auto loaded = config::loadCredentials();
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->accessToken, "tok");
}

TEST_F(ConfigTest, MalformedCredentialsAreAnError) {
    writeFile(dir() + "/credentials", "{\"access_token\": 42}");
    EXPECT_FALSE(config::loadCredentials().has_value());
}

TEST_F(ConfigTest, DeleteOfMissingFileSucceedsTwice) {
    ASSERT_TRUE(config::saveCredentials({"a", "", "", 1}));
    // Deleting an absent file also succeeds. A missing credentials file is an error to load,
    // unlike a missing config file.
    EXPECT_TRUE(config::deleteCredentials().has_value());
    EXPECT_TRUE(config::deleteCredentials().has_value());
    EXPECT_FALSE(config::loadCredentials().has_value());
}

TEST_F(ConfigTest, NoHomeDirectoryIsAnErrorButTheURLStillResolves) {
    ::unsetenv("HOME");
    // Every path-based call fails without HOME, yet the URL falls back to the default.
    EXPECT_FALSE(config::getConfigDir().has_value());
    EXPECT_FALSE(config::saveCredentials({"a", "", "", 1}).has_value());
    EXPECT_FALSE(config::loadCredentials().has_value());
    EXPECT_FALSE(config::deleteCredentials().has_value());
    EXPECT_EQ(config::getAPIURL(), KORVEL_DEFAULT_API_URL);
}

namespace {

// Opens a FIFO for writing now and then until destroyed. A reader that
// blocks in open() waiting for a writer is released by it, so a fault that
// makes the reader wait shows up as a failed check rather than a hung test.
class FifoWriterNudge {
public:
    // The members are declared path_, done_, thread_, so the thread starts only after the path and
    // the flag are initialised.
    explicit FifoWriterNudge(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~FifoWriterNudge() {
        // The loop sees the flag within one 20 ms sleep, so the join returns promptly.
        done_ = true;
        thread_.join();
    }

private:
    void run() {
        while (!done_) {
            // A non-blocking write-only open of a FIFO fails while it has no reader. Once a reader
            // waits in open(), this open succeeds and releases it. A directory cannot be opened
            // for writing, and a regular file is opened without truncation, so its content is
            // untouched.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

TEST_F(ConfigTest, OnlySmallRegularFilesAreRead) {
    // kMaxFileBytes spaces; trailing spaces keep the JSON valid while setting the exact size.
    const std::string padding(config::kMaxFileBytes, ' ');
    const std::string validCredentials = R"({"access_token": "tok"})";
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* wantReason;  // empty: the file is read
    } cases[] = {
        {"FIFO without a writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }, "not a regular file"},
        {"sparse file of 1 GiB",
         [&](const std::string& p) {
             writeFile(p, validCredentials);
             // The file grows to 1 << 30 bytes with a hole after the valid JSON, so it must be
             // refused by its size alone.
             std::filesystem::resize_file(p, std::uintmax_t{1} << 30);
         },
         "file larger than 1 MiB"},
        {"valid JSON one byte over 1 MiB",
         [&](const std::string& p) {
             // For a JSON text of length L, padding.substr(L - 1) adds kMaxFileBytes - L + 1
             // spaces, making kMaxFileBytes + 1 bytes in all. The next case uses substr(L) and
             // lands on exactly kMaxFileBytes.
             writeFile(p, validCredentials + padding.substr(validCredentials.size() - 1));
         },
         "file larger than 1 MiB"},
        {"valid JSON of exactly 1 MiB",
         [&](const std::string& p) { writeFile(p, validCredentials + padding.substr(validCredentials.size())); },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left a FIFO, link or directory in place, so the directory is rebuilt
        // each time.
        std::filesystem::remove_all(dir());
        std::filesystem::create_directories(dir());
        const std::string configPath = dir() + "/config.json";
        const std::string credentialsPath = dir() + "/credentials";
        c.make(configPath);
        c.make(credentialsPath);
        // The nudgers are created after the files exist and are destroyed at the end of each pass,
        // including on continue or a failed ASSERT.
        FifoWriterNudge nudgeConfig(configPath), nudgeCredentials(credentialsPath);

        const auto cfg = config::loadConfig();
        const auto credentials = config::loadCredentials();
        // An empty reason means both files must load.
        if (*c.wantReason == '\0') {
            ASSERT_TRUE(cfg) << cfg.error().text();
            ASSERT_TRUE(credentials) << credentials.error().text();
            EXPECT_EQ(credentials->accessToken, "tok");
            continue;
        }
        ASSERT_FALSE(cfg);
        EXPECT_EQ(cfg.error().text(), "read " + configPath + ": " + c.wantReason);
        ASSERT_FALSE(credentials);
        EXPECT_EQ(credentials.error().text(), "read " + credentialsPath + ": " + c.wantReason);
        // A config file that cannot be read still leaves the URL resolving to the default.
        EXPECT_EQ(config::getAPIURL(), KORVEL_DEFAULT_API_URL);
    }
}

TEST_F(ConfigTest, TokenWithAControlCharacterIsNeverStoredNorLoaded) {
    // The length is given for the NUL case so that the bytes after it stay in the string.
    const std::string tokens[] = {
        "tok\r\nX-Injected: 1", "tok\n", "\rtok", std::string("tok\0en", 6), "tok\ten", "tok\x1b[0m", "tok\x7f",
    };
    for (const auto& token : tokens) {
        // dump() escapes the token, so the trace shows its control characters in printable form.
        SCOPED_TRACE(nlohmann::json(token).dump());
        EXPECT_FALSE(config::validateToken(token));

        // The known old file is rewritten on each pass, so the check after the refused save
        // compares against fixed content.
        ASSERT_TRUE(config::saveCredentials({"old", "", "", 1}));
        const auto saved = config::saveCredentials({token, "", "", 2});
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().text(), "access token contains a control character");
        EXPECT_EQ(readFile(dir() + "/credentials"), "{\n  \"access_token\": \"old\",\n  \"expires_at\": 1\n}");

        // The token is written directly, bypassing save's check, so the loader's own check is
        // exercised; its error is prefixed with the file path.
        writeFile(dir() + "/credentials", nlohmann::json{{"access_token", token}}.dump());
        const auto loaded = config::loadCredentials();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().text(), dir() + "/credentials: access token contains a control character");
    }
    // A space and non-ASCII letters are not control characters, so these tokens pass.
    for (const std::string token : {"", "eyJhbGciOiJIUzI1NiJ9.e30.sig-_~+/=", "tok en", "jéton"}) {
        EXPECT_TRUE(config::validateToken(token)) << token;
    }
}

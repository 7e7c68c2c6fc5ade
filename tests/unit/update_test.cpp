#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "cli/commands/update/update.hpp"
#include "update/proxy.hpp"
#include "update/release.hpp"
#include "update/signature.hpp"

namespace korvel::update {
namespace {

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// A key pair made for one test, signing as `openssl pkeyutl -sign -rawin` does.
class SigningKey {
public:
    SigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                   EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1) EVP_PKEY_keygen(ctx.get(), &made);
        key_.reset(made);
    }
    PublicKey publicKey() const {
        PublicKey raw{};
        std::size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size);
        return raw;
    }
    std::string publicKeyBase64() const {
        const auto raw = publicKey();
        return base64(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    }
    // The ".sig" file of `message`: base64 and a newline.
    std::string sign(std::string_view message) const {
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        return base64(std::string_view(reinterpret_cast<const char*>(signature), size)) + "\n";
    }

private:
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_{nullptr, EVP_PKEY_free};
};

std::string sha256Hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.hexDigest();
}

const std::string kName = "korvel-linux-amd64";

TEST(UpdateVersion, ComparesVersionsByteForByte) {
    struct Case {
        std::string latest, current;
        bool upToDate;
    };
    const Case cases[] = {
        {"v1.2.0", "v1.2.0", true},
        {"v1.2.0", "v1.2.0-dirty", false},
        {"v1.1.0", "v1.2.0", false},  // an older build named in the manifest still differs
        {"V1.2.0", "v1.2.0", false},
        {"", "dev", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUpToDate(VersionInfo{c.latest, ""}, c.current), c.upToDate) << c.latest << " vs " << c.current;
    }
}

TEST(UpdateVersion, OrdersReleasesByTheirNumbers) {
    struct Case {
        std::string candidate, running;
        bool older;
    };
    const Case cases[] = {
        {"v1.1.9", "v1.2.0", true},
        {"v1.2.0", "v1.2.0", false},
        {"v1.10.0", "v1.9.0", false},  // numbers, not text: 10 > 9
        {"v1.9.0", "v1.10.0", true},
        {"v2.0.0", "v1.99.99", false},
        {"v0.9.9", "v1.0.0", true},
        {"v1.2.3", "v1.2.10", true},
        {"v1.2.0-rc.1", "v1.2.0", true},  // a pre-release comes before its release
        {"v1.2.0", "v1.2.0-rc.1", false},
        {"v1.2.0-rc.2", "v1.2.0-rc.10", true},
        {"v1.2.0-rc.10", "v1.2.0-rc.2", false},
        {"v1.2.0-rc", "v1.2.0-rc.1", true},
        {"v1.2.0-1", "v1.2.0-alpha", true},  // numbers before words
        {"v1.2.0-alpha", "v1.2.0-beta", true},
        {"v1.2.0", "v1.2.0-dirty", false},
        {"v1.2.0-dirty", "v1.2.0", true},
        {"1.3.0", "v1.2.0", false},
        {"v1.2.0+build.7", "v1.2.0", false},
        {"v1.3.0", "v1.2.0+build.7", false},
        {"v18446744073709551615.0.0", "v1.0.0", false},
        // A running build that is not numbered so takes any release.
        {"v0.0.1", "dev", false},
        {"v0.0.1", "c334809-dirty", false},
        {"anything", "v1.2", false},
        // A release that is not numbered so is not shown newer than a numbered build.
        {"latest", "v1.2.0", true},
        {"", "v1.2.0", true},
        {"v1.3", "v1.2.0", true},
        {"v1.3.0.1", "v1.2.0", true},
        {"v1.3.x", "v1.2.0", true},
        {"v1.3.0-", "v1.2.0", true},
        {"v1.3.0-rc..1", "v1.2.0", true},
        {"v18446744073709551616.0.0", "v1.0.0", true},  // past 64 bits
        {"v1.3.0\x1b[2J", "v1.2.0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isOlderRelease(c.candidate, c.running), c.older) << c.candidate << " vs " << c.running;
    }
}

TEST(UpdateVersion, DecodesTheFirstJSONValueOfTheManifest) {
    auto info = decodeVersionInfo(
        R"({"version":"v2.0.0","build_date":"2025-01-02","sha256":{"korvel-linux-amd64":"ab","x":"cd"}} trailing text)");
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->version, "v2.0.0");
    EXPECT_EQ(info->buildDate, "2025-01-02");
    EXPECT_EQ(info->sha256, (std::map<std::string, std::string>{{"korvel-linux-amd64", "ab"}, {"x", "cd"}}));
    EXPECT_FALSE(decodeVersionInfo(R"({"version":"v2","sha256":{"korvel-linux-amd64":7}})"));
    auto anyCase = decodeVersionInfo(R"({"Version":"v3"})");
    ASSERT_TRUE(anyCase);
    EXPECT_EQ(anyCase->version, "v3");
    EXPECT_FALSE(decodeVersionInfo("<html>not json</html>"));
    EXPECT_FALSE(decodeVersionInfo(R"({"version":12})"));
    EXPECT_FALSE(decodeVersionInfo(""));
}

TEST(UpdateVersion, TakesTheDigestOfThisExecutableFromTheManifest) {
    const std::string hex(64, 'c');
    VersionInfo manifest{"v2.0.0", "", {{kName, std::string(64, 'C')}, {"korvel-linux-arm64", hex}, {"short", "abc"}}};
    auto found = manifestDigest(manifest, kName);
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(*found, hex);
    auto missing = manifestDigest(manifest, "korvel-darwin-arm64");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "the manifest gives no digest for korvel-darwin-arm64");
    auto malformed = manifestDigest(manifest, "short");
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().text(), "the manifest's digest for short is not 64 hex digits");
}

TEST(UpdateRelease, NamesTheDownloadOfThisPlatform) {
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(getBinaryName(), "korvel-linux-amd64");
#endif
    EXPECT_EQ(webFileURL("korvel.cloud", "version.json"), "https://korvel.cloud/cli/version.json");
}

TEST(UpdateSignature, ParsesOnlyWellFormedDigestFiles) {
    const std::string hex(64, 'a');
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {hex + "  " + kName + "\n", true},
        {hex + "  " + kName, true},
        {std::string(64, 'A') + "  " + kName + "\n", true},
        {hex.substr(1) + "  " + kName + "\n", false},        // 63 digits
        {hex + "a  " + kName + "\n", false},                 // 65 digits
        {std::string(63, 'a') + "g  " + kName + "\n", false},  // not hex
        {hex + "   " + kName + "\n", false},                 // three blanks
        {hex + " " + kName + "\n", false},                   // one blank
        {hex + " *" + kName + "\n", false},                  // binary-mode marker
        {hex + "  " + kName + " \n", false},                 // trailing blank
        {hex + "  korvel-linux-arm64\n", false},             // another file
        {hex + "  " + kName + "\n" + hex + "  " + kName + "\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto digest = parseDigestFile(c.text, kName);
        EXPECT_EQ(digest.has_value(), c.ok) << c.text;
        if (digest) {
            EXPECT_EQ(*digest, hex);
        }
    }
}

TEST(UpdateSignature, VerifiesOnlyTheSignedTextWithTheRightKey) {
    const SigningKey key, otherKey;
    const std::string digestFile = sha256Hex("new build") + "  " + kName + "\n";
    EXPECT_TRUE(verifySignature(digestFile, key.sign(digestFile), key.publicKey()));

    const std::string otherFile = sha256Hex("other build") + "  " + kName + "\n";
    std::string flipped = key.sign(digestFile);
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const std::string shortSignature = base64(std::string(48, 'x'));
    const std::string cases[] = {
        key.sign(otherFile),                  // a true signature, of another digest file
        otherKey.sign(digestFile),            // the right text, another key
        flipped,                              // a damaged signature
        shortSignature,                       // not 64 bytes
        "!!!!not base64!!!!",
        key.sign(digestFile).substr(1),       // length not a multiple of four
        "",                                   // empty
        "\n",                                 // blank
        "    \n",
        "\r\n",
        std::string(88, ' '),                 // a signature's length of blanks
    };
    for (const auto& signature : cases) {
        EXPECT_FALSE(verifySignature(digestFile, signature, key.publicKey())) << signature;
    }
}

TEST(UpdateSignature, AcceptsADownloadOnlyWhenSignatureNameAndDigestsAgree) {
    const SigningKey key;
    const std::string build = "new build";
    const std::string digest = sha256Hex(build);
    const std::string digestFile = digest + "  " + kName + "\n";
    const ReleaseSignature published{digestFile, key.sign(digestFile)};
    EXPECT_TRUE(verifyRelease(published, kName, digest, digest, key.publicKey()));

    auto tampered = verifyRelease(published, kName, sha256Hex("tampered build"), digest, key.publicKey());
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error().text(),
              "download failed verification: SHA-256 digest of the download does not match the published one");
    EXPECT_FALSE(verifyRelease(published, "korvel-linux-arm64", digest, digest, key.publicKey()));
    const std::string unsignedFile = digest + "  " + kName + "\n ";
    EXPECT_FALSE(verifyRelease({unsignedFile, key.sign(digestFile)}, kName, digest, digest, key.publicKey()));
    // A release signed with the right key, but not the one the signed
    // manifest names: an older build served in place of the new one.
    auto replaced = verifyRelease(published, kName, digest, sha256Hex("the announced build"), key.publicKey());
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().text(),
              "download failed verification: SHA-256 digest of the download does not match the signed manifest");
}

TEST(UpdateSignature, ReadsAManifestOnlyWhenItsSignatureHolds) {
    const SigningKey key, otherKey;
    const std::string manifest =
        R"({"version": "v2.0.0", "build_date": "2026-12-01", "sha256": {"korvel-linux-amd64": ")" +
        sha256Hex("new build") + "\"}}\n";
    auto verified = verifyManifest(manifest, key.sign(manifest), key.publicKey());
    ASSERT_TRUE(verified) << verified.error().text();
    EXPECT_EQ(verified->version, "v2.0.0");
    EXPECT_EQ(verified->sha256.at("korvel-linux-amd64"), sha256Hex("new build"));

    std::string relabelled = manifest;
    relabelled.replace(relabelled.find("v2.0.0"), 6, "v9.9.9");
    const std::string digestFile = sha256Hex("new build") + "  " + kName + "\n";
    struct Case {
        std::string what, body, signature, error;
    };
    const std::string mismatch = "manifest failed verification: signature does not match the release signing key";
    const Case cases[] = {
        {"version changed after signing", relabelled, key.sign(manifest), mismatch},
        {"another key", manifest, otherKey.sign(manifest), mismatch},
        {"a digest file's signature", manifest, key.sign(digestFile), mismatch},
        {"a trailing byte added", manifest + " ", key.sign(manifest), mismatch},
        {"empty signature", manifest, "", "manifest failed verification: signature file is not base64"},
        {"blank signature", manifest, "\n", "manifest failed verification: signature file is not base64"},
    };
    for (const auto& c : cases) {
        auto refused = verifyManifest(c.body, c.signature, key.publicKey());
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().text(), c.error) << c.what;
    }
}

TEST(UpdateSignature, ReadsTheBuildsKey) {
    const SigningKey key;
    auto decoded = decodePublicKey(key.publicKeyBase64());
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, key.publicKey());
    auto missing = decodePublicKey("");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(),
              "this build of korvel cannot update itself: it was built without a release signing key");
    EXPECT_FALSE(decodePublicKey(base64(std::string(31, 'k'))));
    EXPECT_FALSE(decodePublicKey("not a key"));
}

TEST(UpdateSignature, HashesPiecesLikeTheWhole) {
    Sha256 pieces;
    pieces.update("abc");
    pieces.update("");
    pieces.update("def");
    EXPECT_EQ(pieces.hexDigest(), sha256Hex("abcdef"));
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(UpdateCommandLine, AllowsADowngradeOnlyWhenAsked) {
    struct Case {
        cli::Args args;
        bool allowDowngrade;
    };
    const Case cases[] = {
        {{}, false},
        {{"--allow-downgrade"}, true},
        {{"now", "--allow-downgrade", "--whatever"}, true},  // other arguments are ignored
        {{"--allow-downgrades"}, false},
        {{"--allow"}, false},
        {{"allow-downgrade"}, false},
    };
    for (const auto& c : cases) {
        auto parsed = cli::parseUpdate(c.args);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->allowDowngrade, c.allowDowngrade) << ::testing::PrintToString(c.args);
    }
}

TEST(UpdateProxy, NoProxyExemptsMatchingHosts) {
    struct Case {
        std::string host;
        std::uint16_t port;
        std::string noProxy;
        bool exempt;
    };
    const Case cases[] = {
        {"korvel.cloud", 443, "", false},
        {"korvel.cloud", 443, "*", true},
        {"korvel.cloud", 443, "korvel.cloud", true},
        {"korvel.cloud", 443, "KORVEL.Cloud.", true},
        {"cdn.korvel.cloud", 443, "korvel.cloud", true},
        {"notkorvel.cloud", 443, "korvel.cloud", false},
        {"korvel.cloud", 443, ".korvel.cloud", false},  // a leading dot: subdomains only
        {"cdn.korvel.cloud", 443, ".korvel.cloud", true},
        {"cdn.korvel.cloud", 443, "*.korvel.cloud", true},
        {"korvel.cloud", 443, "example.com, korvel.cloud ,other", true},
        {"korvel.cloud", 443, "korvel.cloud:8443", false},
        {"korvel.cloud", 8443, "korvel.cloud:8443", true},
        {"10.1.2.3", 443, "10.0.0.0/8", true},
        {"11.1.2.3", 443, "10.0.0.0/8", false},
        {"10.1.2.3", 443, "10.1.2.3", true},
        {"::1", 443, "::1", true},
        {"::1", 443, "[::1]:443", true},
        {"korvel.cloud", 443, "10.0.0.0/8", false},
        {"korvel.cloud", 443, ",,", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exemptFromProxy(c.host, c.port, c.noProxy), c.exempt)
            << c.host << ":" << c.port << " with NO_PROXY=" << c.noProxy;
    }
}

TEST(UpdateProxy, PicksTheProxyOfTheEnvironment) {
    const auto target = net::parseURL("https://korvel.cloud/cli/version.json").value();
    auto none = proxyFor(target, {"", ""});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    auto bare = proxyFor(target, {"proxy.local:3128", ""});
    ASSERT_TRUE(bare && *bare);
    EXPECT_EQ((*bare)->host, "proxy.local");
    EXPECT_EQ((*bare)->port, 3128);

    auto exempt = proxyFor(target, {"http://proxy.local:3128", "korvel.cloud"});
    ASSERT_TRUE(exempt);
    EXPECT_FALSE(*exempt);

    auto socks = proxyFor(target, {"socks5://proxy.local:1080", ""});
    EXPECT_FALSE(socks);
    auto credentials = proxyFor(target, {"http://user:s3cret@proxy.local:3128", ""});
    ASSERT_FALSE(credentials);
    EXPECT_EQ(credentials.error().text().find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace korvel::update

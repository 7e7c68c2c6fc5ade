#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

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

TEST(UpdateVersion, DecodesTheFirstJSONValueOfTheManifest) {
    auto info = decodeVersionInfo(R"({"version":"v2.0.0","build_date":"2025-01-02"} trailing text)");
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_EQ(info->version, "v2.0.0");
    EXPECT_EQ(info->buildDate, "2025-01-02");
    auto anyCase = decodeVersionInfo(R"({"Version":"v3"})");
    ASSERT_TRUE(anyCase);
    EXPECT_EQ(anyCase->version, "v3");
    EXPECT_FALSE(decodeVersionInfo("<html>not json</html>"));
    EXPECT_FALSE(decodeVersionInfo(R"({"version":12})"));
    EXPECT_FALSE(decodeVersionInfo(""));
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
        "",
    };
    for (const auto& signature : cases) {
        EXPECT_FALSE(verifySignature(digestFile, signature, key.publicKey())) << signature;
    }
}

TEST(UpdateSignature, AcceptsADownloadOnlyWhenSignatureNameAndDigestAgree) {
    const SigningKey key;
    const std::string build = "new build";
    const std::string digestFile = sha256Hex(build) + "  " + kName + "\n";
    const ReleaseSignature published{digestFile, key.sign(digestFile)};
    EXPECT_TRUE(verifyRelease(published, kName, sha256Hex(build), key.publicKey()));

    auto tampered = verifyRelease(published, kName, sha256Hex("tampered build"), key.publicKey());
    ASSERT_FALSE(tampered);
    EXPECT_TRUE(tampered.error().text().starts_with("download failed verification: ")) << tampered.error().text();
    EXPECT_FALSE(verifyRelease(published, "korvel-linux-arm64", sha256Hex(build), key.publicKey()));
    const std::string unsignedFile = sha256Hex(build) + "  " + kName + "\n ";
    EXPECT_FALSE(verifyRelease({unsignedFile, key.sign(digestFile)}, kName, sha256Hex(build), key.publicKey()));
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

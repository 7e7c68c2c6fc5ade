/*
 * Performs the cryptographic checks of an update through OpenSSL's EVP interface. Base64 text is
 * decoded strictly before use: the release signing key into a PublicKey, and each signature file
 * into a 64-byte Ed25519 signature that verifySignature checks against a message. Sha256 digests
 * the download piece by piece. verifyRelease ties the parts together: the signed digest file, the
 * download's digest and the signed manifest's digest must all agree. normalDigest brings published
 * digests to one lower-case form.
 */
#include "update/signature.hpp"

#include <algorithm>

#include <openssl/evp.h>

#include "common/text.hpp"

namespace korvel::update {
namespace {

// An Ed25519 signature is 64 bytes; a SHA-256 digest is 32 bytes, written as 64 hex digits.
constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kDigestHexDigits = 64;

// Only the standard alphabet is accepted: the URL-safe '-' and '_' are rejected, and '=' is
// handled as padding elsewhere.
bool isBase64Byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strips at most one line ending, CRLF or LF, so a file with one final newline still parses; a
// second newline stays and makes the check fail.
std::string_view withoutFinalNewline(std::string_view text) {
    if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
    if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
    return text;
}

char lowerHex(char c) {
    return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Result<std::string> decodeBase64(std::string_view text) {
    text = withoutFinalNewline(text);
    // Every 4 characters make 3 bytes, so any other length is rejected.
    if (text.empty() || text.size() % 4 != 0) return fail("not base64");
    std::size_t padding = 0;
    // Padding may only be the last one or two characters. Since data excludes them and is checked
    // for '=', an '=' anywhere earlier is rejected.
    if (text.ends_with("==")) {
        padding = 2;
    } else if (text.ends_with('=')) {
        padding = 1;
    }
    const auto data = text.substr(0, text.size() - padding);
    if (!std::all_of(data.begin(), data.end(), isBase64Byte)) return fail("not base64");
    // EVP_DecodeBlock writes 3 bytes for every 4 characters, padding included, so the buffer is
    // exactly that size.
    std::string out(text.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return fail("not base64");
    // Padding characters are decoded as zero bytes and counted in `written`; subtracting them
    // gives the real length. For example, "QQ==" writes 3 bytes, of which 1 is kept.
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

Result<PublicKey> decodePublicKey(std::string_view base64) {
    // An empty key marks a build made without a signing key; it is reported separately from a
    // malformed key.
    if (base64.empty()) {
        return fail("this build of korvel cannot update itself: it was built without a release signing key");
    }
    auto raw = decodeBase64(base64);
    // A decoding failure and a length other than PublicKey's both get the same message.
    if (!raw || raw->size() != PublicKey().size()) {
        return fail("this build of korvel cannot update itself: its release signing key is not 32 bytes of base64");
    }
    PublicKey key;
    std::copy(raw->begin(), raw->end(), key.begin());
    return key;
}

std::optional<std::string> normalDigest(std::string_view hex) {
    // Accepts exactly 64 hex digits in either case. The result is lower case, so upper-case and
    // lower-case forms compare equal afterwards.
    if (hex.size() != kDigestHexDigits || !std::all_of(hex.begin(), hex.end(), isHexDigit)) return std::nullopt;
    std::string lower(hex);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerHex);
    return lower;
}

Result<std::string> parseDigestFile(std::string_view text, std::string_view fileName) {
    const auto line = withoutFinalNewline(text);
    // The line must be in sha256sum's format: 64 hex digits, two blanks and the file name. A
    // shorter line gives no digest instead of reading out of range.
    auto digest = line.size() >= kDigestHexDigits + 2 && line.substr(kDigestHexDigits, 2) == "  "
                      ? normalDigest(line.substr(0, kDigestHexDigits))
                      : std::nullopt;
    if (!digest) return fail("digest file is not one line of 64 hex digits, two blanks and a file name");
    // The name is compared exactly, so a digest for another platform's file is refused. Extra
    // lines are refused too, because only one final newline is removed.
    if (line.substr(kDigestHexDigits + 2) != fileName) return fail("digest file is for another file");
    return *digest;
}

Status verifySignature(std::string_view message, std::string_view signatureFile, const PublicKey& key) {
    auto signature = decodeBase64(signatureFile);
    if (!signature) return fail("signature file is not base64");
    if (signature->size() != kSignatureBytes) return fail("signature is not 64 bytes");
    // The unique_ptr deleters free both OpenSSL objects on every return path.
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest argument is null and the check is done by
    // the one-shot EVP_DigestVerify over the whole message.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return fail("cannot check signatures: the release signing key is unusable");
    }
    const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                                          signature->size(), reinterpret_cast<const unsigned char*>(message.data()),
                                          message.size());
    // Only 1 means a match; 0 and negative error results both refuse the signature.
    if (verified != 1) return fail("signature does not match the release signing key");
    return {};
}

Sha256::Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    // A context that could not be made stays null; update then does nothing, and hexDigest returns
    // an empty string.
    if (context_) EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    if (context_) EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

// Finishes the context, so call it after the last update call.
std::string Sha256::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A context that could not be made gives no digest, which matches nothing.
    if (!context_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return {};
    return hexText(std::string_view(reinterpret_cast<const char*>(digest), length));
}

Status verifyRelease(const ReleaseSignature& published, std::string_view fileName,
                     std::string_view downloadedDigest, std::string_view manifestDigest, const PublicKey& key) {
    // Every refusal gets the same prefix, with the specific reason kept as the wrapped error.
    auto rejected = [](const Error& why) { return failWrap("download failed verification", why); };
    // The signature comes first: nothing in an unsigned digest file is read.
    if (auto signatureCheck = verifySignature(published.digestFile, published.signatureFile, key); !signatureCheck) {
        return rejected(signatureCheck.error());
    }
    // Parsing happens only after the signature check, so the file name and digest come from signed
    // text.
    auto expected = parseDigestFile(published.digestFile, fileName);
    if (!expected) return rejected(expected.error());
    // An empty digest, such as one from a Sha256 whose context failed, never matches.
    if (downloadedDigest.empty() || *expected != downloadedDigest) {
        return rejected(Error("SHA-256 digest of the download does not match the published one"));
    }
    // The download must also match the signed manifest, so a digest file and a manifest that name
    // different content are refused.
    if (downloadedDigest != manifestDigest) {
        return rejected(Error("SHA-256 digest of the download does not match the signed manifest"));
    }
    return {};
}

}  // namespace korvel::update

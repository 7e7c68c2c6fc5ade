#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

#include <openssl/ossl_typ.h>

namespace korvel::update {

// The release signing key: the 32 raw bytes of an Ed25519 public key.
using PublicKey = std::array<unsigned char, 32>;

// Reads the key the build was given (base64 of the 32 raw bytes). An empty
// text means the build has none, and such a build refuses to update.
Result<PublicKey> decodePublicKey(std::string_view base64);

// Standard base64 on one line, with padding; one trailing newline is
// allowed. Anything else fails.
Result<std::string> decodeBase64(std::string_view text);

// A SHA-256 digest given as 64 hex digits, in lower case; none for any
// other text.
std::optional<std::string> normalDigest(std::string_view hex);

// The SHA-256 digest a "<name>.sha256" file gives for `fileName`, as 64
// lower-case hex digits. The file is one line as sha256sum writes it: the
// digest, two blanks, the file name, and an optional newline.
Result<std::string> parseDigestFile(std::string_view text, std::string_view fileName);

// Whether `signatureFile` (base64 of a 64-byte Ed25519 signature) signs
// exactly `message` with `key`.
Status verifySignature(std::string_view message, std::string_view signatureFile, const PublicKey& key);

// SHA-256 over bytes given in pieces, so a download is hashed as it arrives.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // 64 lower-case hex digits; ends the hashing.
    std::string hexDigest();

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

// The published verification files of one executable.
struct ReleaseSignature {
    std::string digestFile;     // "<name>.sha256"
    std::string signatureFile;  // "<name>.sha256.sig"
};

// Accepts a download only when the digest file is signed with `key`, names
// `fileName`, and gives `downloadedDigest` (hex), which must also be
// `manifestDigest`, the one the signed manifest gives. Fails with "download
// failed verification: <reason>".
Status verifyRelease(const ReleaseSignature& published, std::string_view fileName,
                     std::string_view downloadedDigest, std::string_view manifestDigest, const PublicKey& key);

}  // namespace korvel::update

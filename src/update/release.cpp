/*
 * Fetches and checks the published version manifest, and orders release versions. getLatestVersion
 * downloads version.json and version.json.sig from the web host, each with its own size cap.
 * verifyManifest checks the signature over the exact bytes before decodeVersionInfo reads the
 * first JSON value. isOlderRelease parses both versions into ReleaseNumber and orders them with
 * compareReleases and comparePart. manifestDigest, getBinaryName and webFileURL give the
 * platform's file name, its expected digest and its address; the platform part of the name is
 * fixed at compile time.
 */
#include "update/release.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/json_decode.hpp"

namespace korvel::update {
namespace {

// Big enough for any honest manifest; a larger one is not read into memory.
constexpr std::size_t kManifestLimit = std::size_t{64} * 1024;
// A signature file is one short line.
constexpr std::size_t kSignatureLimit = 4096;

#if defined(_WIN32)
// These pieces form the name in getBinaryName; only Windows adds an extension.
constexpr const char* kOperatingSystem = "windows";
constexpr const char* kExecutableExtension = ".exe";
#elif defined(__APPLE__)
constexpr const char* kOperatingSystem = "darwin";
constexpr const char* kExecutableExtension = "";
#elif defined(__linux__)
constexpr const char* kOperatingSystem = "linux";
constexpr const char* kExecutableExtension = "";
#else
#error "no release name for this operating system"
#endif

#if defined(__x86_64__) || defined(_M_X64)
constexpr const char* kArchitecture = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* kArchitecture = "arm64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr const char* kArchitecture = "386";
#elif defined(__arm__)
constexpr const char* kArchitecture = "arm";
#else
#error "no release name for this processor architecture"
#endif

// A version as releases are numbered: "v1.2.0", "v1.3.0-rc.2".
struct ReleaseNumber {
    // Holds MAJOR, MINOR and PATCH; std::array's ordering compares them in that order.
    std::array<std::uint64_t, 3> core{};
    // These are views into the text given to parseReleaseNumber, so a ReleaseNumber must not
    // outlive that text.
    std::vector<std::string_view> preRelease;  // the dot-separated parts after '-'
};

// Accepts only a non-empty run of decimal digits that fits in 64 bits, so a sign, a blank or
// overflow gives nothing. Leading zeros are read, so "01" is 1.
std::optional<std::uint64_t> numberOf(std::string_view digits) {
    std::uint64_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Always returns at least one part, with empty parts kept: "1..2" gives "1", "" and "2", and a
// trailing dot adds an empty last part. Callers reject these.
std::vector<std::string_view> splitDots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool isIdentifier(std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// For "v1.3.0-rc.2+linux", the 'v' and "+linux" are dropped, the first '-' splits off {"rc", "2"},
// and the core becomes {1, 3, 0}. Later dashes stay inside the pre-release, as in "1.0.0-x-y".
std::optional<ReleaseNumber> parseReleaseNumber(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    ReleaseNumber number;
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        number.preRelease = splitDots(text.substr(dash + 1));
        // Every pre-release part must be non-empty ASCII letters, digits or '-', so "1.0.0-" and
        // "1.0.0-rc..1" fail.
        if (!std::all_of(number.preRelease.begin(), number.preRelease.end(), isIdentifier)) return std::nullopt;
        text = text.substr(0, dash);
    }
    const auto core = splitDots(text);
    if (core.size() != number.core.size()) return std::nullopt;
    for (std::size_t i = 0; i < core.size(); ++i) {
        const auto value = numberOf(core[i]);
        if (!value) return std::nullopt;
        number.core.at(i) = *value;
    }
    return number;
}

// Pre-release parts: numbers by value and before words, words in ASCII order.
int comparePart(std::string_view a, std::string_view b) {
    // A part counts as numeric only when it is all digits. So "2" sorts below "rc" and "10" above
    // "2", while "rc10" is compared as a word.
    const auto numberA = numberOf(a), numberB = numberOf(b);
    if (numberA && numberB) return *numberA < *numberB ? -1 : (*numberA > *numberB ? 1 : 0);
    if (numberA || numberB) return numberA ? -1 : 1;
    // Words compare byte by byte, so upper case sorts before lower case.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int compareReleases(const ReleaseNumber& a, const ReleaseNumber& b) {
    // For example, 1.10.0 comes after 1.9.0 because 10 > 9.
    if (a.core != b.core) return a.core < b.core ? -1 : 1;
    // A pre-release comes before the release it leads up to.
    if (a.preRelease.empty() || b.preRelease.empty()) {
        // A plain release gives 1 against a pre-release, so 1.3.0 comes after 1.3.0-rc.2.
        return static_cast<int>(a.preRelease.empty()) - static_cast<int>(b.preRelease.empty());
    }
    for (std::size_t i = 0; i < a.preRelease.size() && i < b.preRelease.size(); ++i) {
        if (const int order = comparePart(a.preRelease[i], b.preRelease[i]); order != 0) return order;
    }
    // When all shared parts are equal, the longer list is later: rc.1 comes before rc.1.1.
    if (a.preRelease.size() == b.preRelease.size()) return 0;
    return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
}

}  // namespace

Result<VersionInfo> decodeVersionInfo(std::string_view body) {
    // Only the first value counts; whatever follows it is left unread.
    JSONCursor cursor(body);
    // skipValue finds where the first value ends and fails if it cannot. The record decoder then
    // sees only that value, so trailing bytes never cause an error.
    if (auto skipped = cursor.skipValue(); !skipped) return failWrap("invalid manifest", skipped.error());
    return decodeRecord<VersionInfo>(body.substr(0, cursor.position()), "VersionInfo");
}

Result<VersionInfo> verifyManifest(std::string_view body, std::string_view signatureFile, const PublicKey& key) {
    // The signature covers the body's exact bytes. A changed or truncated body therefore fails
    // here, before any of it is decoded.
    if (auto verified = verifySignature(body, signatureFile, key); !verified) {
        return failWrap("manifest failed verification", verified.error());
    }
    return decodeVersionInfo(body);
}

Result<VersionInfo> getLatestVersion(std::string_view webHost, const PublicKey& key,
                                     const WebClientSettings& settings) {
    // Errors from fetching the manifest pass through unwrapped, while errors for the signature
    // file get a prefix, so the two can be told apart.
    auto body = fetchSmallFile(webFileURL(webHost, "version.json"), settings, kManifestLimit);
    if (!body) return std::unexpected(body.error());
    auto signature = fetchSmallFile(webFileURL(webHost, "version.json.sig"), settings, kSignatureLimit);
    if (!signature) return failWrap("cannot fetch version.json.sig", signature.error());
    return verifyManifest(*body, *signature, key);
}

bool isUpToDate(const VersionInfo& latest, std::string_view currentVersion) {
    // This is an exact byte comparison, so "v1.2.0" and "1.2.0" differ.
    return latest.version == currentVersion;
}

bool isOlderRelease(std::string_view candidate, std::string_view running) {
    const auto runningNumber = parseReleaseNumber(running);
    // A running version that does not parse, such as a development build's, is never treated as
    // being downgraded.
    if (!runningNumber) return false;
    const auto candidateNumber = parseReleaseNumber(candidate);
    // A candidate that does not parse counts as older. Otherwise, with 1.2.0 running, 1.2.0-rc.1
    // is older and 1.2.1 is not.
    return !candidateNumber || compareReleases(*candidateNumber, *runningNumber) < 0;
}

Result<std::string> manifestDigest(const VersionInfo& manifest, std::string_view fileName) {
    // The key is the exact file name, so a manifest whose "sha256" has no entry for it fails here.
    const auto found = manifest.sha256.find(std::string(fileName));
    if (found == manifest.sha256.end()) return fail("the manifest gives no digest for " + std::string(fileName));
    // normalDigest accepts either case and returns lower case.
    auto digest = normalDigest(found->second);
    if (!digest) return fail("the manifest's digest for " + std::string(fileName) + " is not 64 hex digits");
    return *digest;
}

std::string getBinaryName() {
    // On 64-bit ARM Linux this gives "korvel-linux-arm64".
    return std::string("korvel-") + kOperatingSystem + "-" + kArchitecture + kExecutableExtension;
}

std::string webFileURL(std::string_view webHost, std::string_view fileName) {
    // webHost is inserted as given, port included; the scheme is always https.
    return "https://" + std::string(webHost) + "/cli/" + std::string(fileName);
}

}  // namespace korvel::update

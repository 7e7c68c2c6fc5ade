// src/update/: the self-update: the signed manifest and digests, the
// download and the swap of the running executable.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json_fields.hpp"
#include "update/signature.hpp"
#include "update/web_client.hpp"

namespace korvel::update {

// The version manifest the web host publishes at "/cli/version.json".
struct VersionInfo {
    std::string version;    // "version": the newest build, in the form of the build's own version
    std::string buildDate;  // "build_date": read, not used
    // "sha256": the SHA-256 digest (hex) of each executable of the release,
    // by file name. Korvel releases older than the signed manifest skip it.
    std::map<std::string, std::string> sha256;

    static constexpr auto fields() {
        return std::tuple{field("version", &VersionInfo::version), field("build_date", &VersionInfo::buildDate),
                          field("sha256", &VersionInfo::sha256)};
    }
};

// The manifest of the web host (host[:port], https), accepted only when
// "/cli/version.json.sig" signs its exact bytes with `key` (as a digest file
// is signed), so its version and digests are the releaser's own. Fails with
// the transport error, "HTTP <status>", "cannot fetch version.json.sig:
// <reason>", "manifest failed verification: <reason>" or a decoding error.
Result<VersionInfo> getLatestVersion(std::string_view webHost, const PublicKey& key,
                                     const WebClientSettings& settings);

// Checks the signature of a manifest body and then decodes it as
// decodeVersionInfo does; nothing of an unsigned body is read.
Result<VersionInfo> verifyManifest(std::string_view body, std::string_view signatureFile, const PublicKey& key);

// Decodes a manifest body: its first JSON value, anything after it ignored.
Result<VersionInfo> decodeVersionInfo(std::string_view body);

// Whether the build running as `currentVersion` is the one the manifest
// names, byte for byte.
bool isUpToDate(const VersionInfo& latest, std::string_view currentVersion);

// Whether installing `candidate` would take a build running as `running`
// back to an older release. Versions of the form [v]MAJOR.MINOR.PATCH are
// ordered by their numbers, a pre-release suffix ("-rc.1", "-dirty") before
// the plain release and "+build" ignored. A running version of any other
// form (a development build) may take anything; a candidate of any other
// form cannot be shown to be newer, and counts as older.
bool isOlderRelease(std::string_view candidate, std::string_view running);

// The digest (64 lower-case hex digits) the manifest gives for `fileName`.
Result<std::string> manifestDigest(const VersionInfo& manifest, std::string_view fileName);

// The executable this platform downloads: "korvel-<os>-<arch><extension>",
// such as "korvel-linux-amd64".
std::string getBinaryName();

// "https://<webHost>/cli/<fileName>".
std::string webFileURL(std::string_view webHost, std::string_view fileName);

}  // namespace korvel::update

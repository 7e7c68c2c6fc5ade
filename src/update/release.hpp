#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json_fields.hpp"
#include "update/web_client.hpp"

namespace korvel::update {

// The version manifest the web host publishes at "/cli/version.json".
struct VersionInfo {
    std::string version;    // "version": the newest build, in the form of the build's own version
    std::string buildDate;  // "build_date": read, not used

    static constexpr auto fields() {
        return std::tuple{field("version", &VersionInfo::version), field("build_date", &VersionInfo::buildDate)};
    }
};

// The manifest of the web host (host[:port], https). A transport error is
// returned as it is; a status other than 200 fails with "HTTP <status>"; the
// body's first JSON value is decoded and anything after it ignored.
Result<VersionInfo> getLatestVersion(std::string_view webHost, const WebClientSettings& settings);

// Decodes a manifest body, as getLatestVersion does.
Result<VersionInfo> decodeVersionInfo(std::string_view body);

// Whether the build running as `currentVersion` is the one the manifest
// names. Versions are compared byte for byte, never ordered: any other text
// means an update, even one that names an older build.
bool isUpToDate(const VersionInfo& latest, std::string_view currentVersion);

// The executable this platform downloads: "korvel-<os>-<arch><extension>",
// such as "korvel-linux-amd64".
std::string getBinaryName();

// "https://<webHost>/cli/<fileName>".
std::string webFileURL(std::string_view webHost, std::string_view fileName);

}  // namespace korvel::update

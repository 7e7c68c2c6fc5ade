#include "update/release.hpp"

#include "common/json_decode.hpp"

namespace korvel::update {
namespace {

// Big enough for any honest manifest; a larger one is not read into memory.
constexpr std::size_t kManifestLimit = std::size_t{64} * 1024;

#if defined(_WIN32)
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

}  // namespace

Result<VersionInfo> decodeVersionInfo(std::string_view body) {
    // Only the first value counts; whatever follows it is left unread.
    JSONCursor cursor(body);
    if (auto skipped = cursor.skipValue(); !skipped) return failWrap("invalid manifest", skipped.error());
    return decodeRecord<VersionInfo>(body.substr(0, cursor.position()), "VersionInfo");
}

Result<VersionInfo> getLatestVersion(std::string_view webHost, const WebClientSettings& settings) {
    auto body = fetchSmallFile(webFileURL(webHost, "version.json"), settings, kManifestLimit);
    if (!body) return std::unexpected(body.error());
    return decodeVersionInfo(*body);
}

bool isUpToDate(const VersionInfo& latest, std::string_view currentVersion) {
    return latest.version == currentVersion;
}

std::string getBinaryName() {
    return std::string("korvel-") + kOperatingSystem + "-" + kArchitecture + kExecutableExtension;
}

std::string webFileURL(std::string_view webHost, std::string_view fileName) {
    return "https://" + std::string(webHost) + "/cli/" + std::string(fileName);
}

}  // namespace korvel::update

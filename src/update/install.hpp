#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "update/package_owner.hpp"
#include "update/signature.hpp"
#include "update/web_client.hpp"

namespace korvel::update {

// The steps of the swap, in order; a test may stop the update after any.
enum class SwapStep {
    BackupMade,       // "<path>.old" is a second name of the running executable
    Replaced,         // the new executable is in place, by one rename
    DirectorySynced,  // that rename is on disk
    BackupRemoved,
};

// What an update reports as it goes. The texts are final; the caller only
// decides their colour and whether --quiet hides them.
struct UpdateHooks {
    std::function<void(const std::string&)> info;
    std::function<void(const std::string&)> success;
    // Bytes of the executable received so far, and the total when the
    // server announced one.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> progress;
    // Called after each step of the swap.
    std::function<void(SwapStep)> swapStep;
    // Called once at the end of a run that succeeded, with the published
    // version as the signed manifest gives it (not made safe) and whether
    // it was installed; may be empty.
    std::function<void(const std::string& published, bool installed)> finished;
};

// Far above any real executable; a web host sending more is broken or
// hostile. A sanitizer build's executable is itself a few hundred MB, so its
// tests update it with a build that sets a larger limit.
#ifndef KORVEL_DOWNLOAD_LIMIT_MIB
#define KORVEL_DOWNLOAD_LIMIT_MIB 256
#endif
inline constexpr std::uint64_t kDownloadLimit = std::uint64_t{KORVEL_DOWNLOAD_LIMIT_MIB} << 20;

struct UpdateSettings {
    std::string webHost;         // host[:port] of the web site that publishes the builds
    std::string publicKey;       // base64 of the release signing key; empty: the build cannot update
    std::string currentVersion;  // the running build's version
    std::string executablePath;  // the file to replace; empty: the running executable
    bool allowDowngrade = false;  // also install a release older than the running one
    std::uint64_t downloadLimit = kDownloadLimit;  // largest executable accepted, in bytes
    WebClientSettings web;
    PackageDatabases packages;
};

// The whole of `korvel update`: read and verify the signed manifest, refuse
// an older release unless allowed, download this platform's executable,
// verify it, and swap it in place of the running one. Texts of the web host
// reach the hooks and the error only in their terminal-safe form.
Status runUpdate(const UpdateSettings& settings, const UpdateHooks& hooks);

// The path of the running executable. Fails with "failed to get executable
// path: <reason>".
Result<std::string> runningExecutablePath();

struct InstallRequest {
    std::string executablePath;  // the file to replace, possibly through symbolic links
    std::string downloadURL;     // the new executable; its verification files sit beside it
    std::string fileName;        // the name its digest file must give
    std::string manifestDigest;  // its SHA-256 digest (hex) as the signed manifest gives it
};

// Replaces the file at `request.executablePath` (the target of its links)
// with the verified download. The download goes to a temporary file in the
// executable's own directory, so the final rename stays on one file system
// and is atomic. On any failure, and on SIGINT, SIGTERM or SIGHUP, the
// executable is as it was and no temporary file is left. The old executable
// gets a second name, "<path>.old", before the rename, which is removed
// once the new one is in place: whenever the process stops, a whole
// executable is at the path.
Status installRelease(const InstallRequest& request, const PublicKey& key, const UpdateSettings& settings,
                      const UpdateHooks& hooks);

}  // namespace korvel::update

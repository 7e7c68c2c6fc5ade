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

// What an update reports as it goes. The texts are final; the caller only
// decides their colour and whether --quiet hides them.
struct UpdateHooks {
    std::function<void(const std::string&)> info;
    std::function<void(const std::string&)> warn;
    std::function<void(const std::string&)> success;
    // Bytes of the executable received so far, and the total when the
    // server announced one.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> progress;
};

struct UpdateSettings {
    std::string webHost;         // host[:port] of the web site that publishes the builds
    std::string publicKey;       // base64 of the release signing key; empty: the build cannot update
    std::string currentVersion;  // the running build's version
    WebClientSettings web;
    PackageDatabases packages;
};

// The whole of `korvel update`: read the manifest, download this platform's
// executable, verify it, and swap it in place of the running one.
Status runUpdate(const UpdateSettings& settings, const UpdateHooks& hooks);

// The path of the running executable. Fails with "failed to get executable
// path: <reason>".
Result<std::string> runningExecutablePath();

struct InstallRequest {
    std::string executablePath;  // the file to replace, possibly through symbolic links
    std::string downloadURL;     // the new executable; its verification files sit beside it
    std::string fileName;        // the name its digest file must give
};

// Replaces the file at `request.executablePath` (the target of its links)
// with the verified download. The download goes to a temporary file in the
// executable's own directory, so the final rename stays on one file system
// and is atomic. On any failure the executable is as it was and no
// temporary file is left; the old executable is kept as "<path>.old" only
// for the moment of the swap.
Status installRelease(const InstallRequest& request, const PublicKey& key, const UpdateSettings& settings,
                      const UpdateHooks& hooks);

}  // namespace korvel::update

#include "update/install.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/release.hpp"

namespace korvel::update {
namespace {

namespace fs = std::filesystem;

// The verification files are one short line each.
constexpr std::size_t kVerificationFileLimit = 4096;
constexpr const char* kBackupSuffix = ".old";

// "open /usr/local/bin/korvel-update-XXXXXX: permission denied"
Error systemError(std::string_view operation, std::string_view subject, int code) {
    std::string reason = std::strerror(code);
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return Error(std::string(operation) + " " + std::string(subject) + ": " + reason);
}

// The temporary file of one update; removed whatever the outcome, unless it
// has become the executable.
class TemporaryFile {
public:
    // Created next to `target` so that renaming it over `target` is atomic.
    static Result<TemporaryFile> createBeside(const std::string& target) {
        std::string path = fs::path(target).parent_path().string() + "/korvel-update-XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return std::unexpected(systemError("open", path, errno));
        return TemporaryFile(std::move(path), fd);
    }
    TemporaryFile(TemporaryFile&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), kept_(std::exchange(other.kept_, true)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        close();
        if (!kept_) ::unlink(path_.c_str());
    }

    const std::string& path() const { return path_; }

    Status write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(systemError("write", path_, errno));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    // On disk before it is renamed into place, so a crash just after the
    // swap cannot leave an empty executable behind.
    Status flush() {
        if (::fsync(fd_) != 0) return std::unexpected(systemError("sync", path_, errno));
        return {};
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);  // an error of the close is of no consequence once synced
        fd_ = -1;
    }

    void keep() { kept_ = true; }

private:
    TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

Result<std::string> resolvedPath(const std::string& path) {
    std::error_code ec;
    const auto resolved = fs::canonical(path, ec);
    if (ec) return std::unexpected(systemError("lstat", path, ec.value()));
    return resolved.string();
}

Status saveBody(WebResponse& response, TemporaryFile& file, Sha256& digest, const UpdateHooks& hooks) {
    const auto total = response.contentLength();
    std::uint64_t received = 0;
    return response.readBody([&](std::string_view chunk) -> Status {
        if (auto written = file.write(chunk); !written) return written;
        digest.update(chunk);
        received += chunk.size();
        if (hooks.progress) hooks.progress(received, total);
        return {};
    });
}

Result<ReleaseSignature> fetchSignature(const std::string& downloadURL, const std::string& fileName,
                                        const WebClientSettings& settings) {
    ReleaseSignature published;
    for (auto [suffix, out] : {std::pair{".sha256", &published.digestFile},
                               std::pair{".sha256.sig", &published.signatureFile}}) {
        auto body = fetchSmallFile(downloadURL + suffix, settings, kVerificationFileLimit);
        if (!body) {
            return failWrap("download failed verification: cannot fetch " + fileName + suffix, body.error());
        }
        *out = std::move(*body);
    }
    return published;
}

// Moves the new executable into place, keeping the old one as a backup until
// the new one is there and putting it back if the move fails.
Status swapIn(const std::string& executable, const TemporaryFile& file) {
    const std::string backup = executable + kBackupSuffix;
    ::unlink(backup.c_str());  // one left by an earlier update; if it cannot go, the rename below says why
    if (::rename(executable.c_str(), backup.c_str()) != 0) {
        return failWrap("failed to backup old binary", systemError("rename " + executable, backup, errno));
    }
    if (::rename(file.path().c_str(), executable.c_str()) != 0) {
        const Error cause = systemError("rename " + file.path(), executable, errno);
        ::rename(backup.c_str(), executable.c_str());
        return failWrap("failed to install new binary", cause);
    }
    ::unlink(backup.c_str());  // if it stays, the next update removes it
    return {};
}

}  // namespace

Result<std::string> runningExecutablePath() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return failWrap("failed to get executable path", systemError("readlink", "/proc/self/exe", ec.value()));
    return path.string();
}

Status installRelease(const InstallRequest& request, const PublicKey& key, const UpdateSettings& settings,
                      const UpdateHooks& hooks) {
    auto executable = resolvedPath(request.executablePath);
    if (!executable) return failWrap("failed to resolve executable path", executable.error());
    if (auto manager = packageManagerOwning(*executable, settings.packages)) {
        return fail(*executable + " was installed by " + *manager +
                    "; update korvel through that package manager instead");
    }

    auto file = TemporaryFile::createBeside(*executable);
    if (!file) return failWrap("failed to create temp file", file.error());

    auto response = webGet(request.downloadURL, settings.web);
    if (!response) return failWrap("failed to download", response.error());
    if (response->status() != 200) return fail("download failed: HTTP " + std::to_string(response->status()));
    Sha256 digest;
    if (auto saved = saveBody(*response, *file, digest, hooks); !saved) {
        return failWrap("failed to save download", saved.error());
    }
    if (auto flushed = file->flush(); !flushed) return failWrap("failed to save download", flushed.error());
    file->close();

    auto published = fetchSignature(request.downloadURL, request.fileName, settings.web);
    if (!published) return std::unexpected(published.error());
    if (auto verified = verifyRelease(*published, request.fileName, digest.hexDigest(), key); !verified) {
        return verified;
    }

    if (::chmod(file->path().c_str(), 0755) != 0) {
        return failWrap("failed to set permissions", systemError("chmod", file->path(), errno));
    }
    if (auto swapped = swapIn(*executable, *file); !swapped) return swapped;
    file->keep();
    return {};
}

Status runUpdate(const UpdateSettings& settings, const UpdateHooks& hooks) {
    // Refused before anything is fetched: without a key nothing could be accepted.
    auto key = decodePublicKey(settings.publicKey);
    if (!key) return std::unexpected(key.error());

    hooks.info("Checking for updates...");
    std::string target = "latest";
    if (auto latest = getLatestVersion(settings.webHost, settings.web); !latest) {
        hooks.warn("Could not check for updates: " + latest.error().text());
        hooks.info("Proceeding with update anyway...");
    } else if (isUpToDate(*latest, settings.currentVersion)) {
        hooks.success("Already up to date (version " + settings.currentVersion + ")");
        return {};
    } else {
        hooks.info("New version available: " + latest->version + " (current: " + settings.currentVersion + ")");
        target = latest->version;
    }

    const std::string fileName = getBinaryName();
    hooks.info("Downloading " + fileName + "...");
    auto executable = runningExecutablePath();
    if (!executable) return std::unexpected(executable.error());
    const InstallRequest request{*executable, webFileURL(settings.webHost, fileName), fileName};
    if (auto installed = installRelease(request, *key, settings, hooks); !installed) return installed;

    hooks.success(target == "latest" ? std::string("Updated to latest version") : "Updated to version " + target);
    return {};
}

}  // namespace korvel::update

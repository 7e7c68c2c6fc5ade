#include "update/install.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text.hpp"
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

// The files an update makes beside the executable, removed when SIGINT,
// SIGTERM or SIGHUP ends the process before it is done: the handler only
// unlinks the two names (each of them, at any moment, either ours or
// absent) and lets the signal take its course.
std::array<char, PATH_MAX> interruptedTemporary{};
std::array<char, PATH_MAX> interruptedBackup{};
constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};

void removeUpdateFiles(int signalNumber) {
    const int savedErrno = errno;
    if (interruptedTemporary[0] != '\0') ::unlink(interruptedTemporary.data());
    if (interruptedBackup[0] != '\0') ::unlink(interruptedBackup.data());
    errno = savedErrno;
    // The handler was reset on entry, so this ends the process as the
    // signal would have once the handler returns.
    ::raise(signalNumber);
}

// Removes the backup's name on an interrupt from its construction on, and
// the temporary file's once it is watched; outlives the temporary file, so
// no moment is left unguarded.
class InterruptCleanup {
public:
    explicit InterruptCleanup(const std::string& backup) {
        if (backup.size() >= PATH_MAX) return;
        std::memcpy(interruptedBackup.data(), backup.c_str(), backup.size() + 1);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            struct sigaction action {};
            action.sa_handler = removeUpdateFiles;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            // A signal the user chose to ignore (nohup) stays ignored.
            guarded_[i] = ::sigaction(kEndingSignals[i], nullptr, &earlier_[i]) == 0 &&
                          earlier_[i].sa_handler != SIG_IGN &&
                          ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
        }
    }
    ~InterruptCleanup() {
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            if (guarded_[i]) ::sigaction(kEndingSignals[i], &earlier_[i], nullptr);
        }
        interruptedTemporary[0] = '\0';
        interruptedBackup[0] = '\0';
    }
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    void watch(const std::string& temporary) {
        if (temporary.size() < PATH_MAX) {
            std::memcpy(interruptedTemporary.data(), temporary.c_str(), temporary.size() + 1);
        }
    }

private:
    std::array<struct sigaction, kEndingSignals.size()> earlier_{};
    std::array<bool, kEndingSignals.size()> guarded_{};
};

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

std::string tooLarge(std::uint64_t limit) {
    return "answer larger than " + std::to_string(limit) + " bytes";
}

Status saveBody(WebResponse& response, TemporaryFile& file, Sha256& digest, std::uint64_t limit,
                const UpdateHooks& hooks) {
    const auto total = response.contentLength();
    std::uint64_t received = 0;
    return response.readBody([&](std::string_view chunk) -> Status {
        if (chunk.size() > limit - received) return fail(tooLarge(limit));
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

// The old executable's second name, made before the swap: a hard link, or a
// copy where the file system has none.
Status makeBackup(const std::string& executable, const std::string& backup) {
    ::unlink(backup.c_str());  // one left by an earlier update; if it cannot go, the link below says why
    if (::link(executable.c_str(), backup.c_str()) == 0) return {};
    const int linkError = errno;
    std::error_code ec;
    if (fs::copy_file(executable, backup, ec)) return {};
    ::unlink(backup.c_str());
    return failWrap("failed to backup old binary", systemError("link " + executable, backup, linkError));
}

// A rename is on disk only once its directory is.
void syncDirectory(const std::string& path) {
    const int fd = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename is done either way; only its durability is in question
    ::fsync(fd);
    ::close(fd);
}

// Puts the new executable in place with a single rename, so the path always
// holds a whole executable, old or new, whenever the process stops.
Status swapIn(const std::string& executable, const TemporaryFile& file, const UpdateHooks& hooks) {
    auto step = [&](SwapStep done) {
        if (hooks.swapStep) hooks.swapStep(done);
    };
    const std::string backup = executable + kBackupSuffix;
    if (auto made = makeBackup(executable, backup); !made) return made;
    step(SwapStep::BackupMade);
    if (::rename(file.path().c_str(), executable.c_str()) != 0) {
        const Error cause = systemError("rename " + file.path(), executable, errno);
        ::unlink(backup.c_str());  // the old executable never left its path
        return failWrap("failed to install new binary", cause);
    }
    step(SwapStep::Replaced);
    syncDirectory(executable);
    step(SwapStep::DirectorySynced);
    ::unlink(backup.c_str());  // if it stays, the next update removes it
    step(SwapStep::BackupRemoved);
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
        return failOfKind(ErrorKind::Refused, *executable + " was installed by " + *manager +
                                                  "; update korvel through that package manager instead");
    }

    InterruptCleanup cleanup(*executable + kBackupSuffix);
    auto file = TemporaryFile::createBeside(*executable);
    if (!file) return failWrap("failed to create temp file", file.error());
    cleanup.watch(file->path());

    auto response = webGet(request.downloadURL, settings.web);
    if (!response) return failWrap("failed to download", response.error());
    // What the web host answers wrongly is its fault, not this machine's.
    if (response->status() != 200) {
        return failOfKind(ErrorKind::Server, "download failed: HTTP " + std::to_string(response->status()));
    }
    if (response->contentLength() > settings.downloadLimit) {
        return failOfKind(ErrorKind::Server, "download failed: " + tooLarge(settings.downloadLimit));
    }
    Sha256 digest;
    if (auto saved = saveBody(*response, *file, digest, settings.downloadLimit, hooks); !saved) {
        return failWrap("failed to save download", saved.error());
    }
    if (auto flushed = file->flush(); !flushed) return failWrap("failed to save download", flushed.error());
    file->close();

    auto published = fetchSignature(request.downloadURL, request.fileName, settings.web);
    if (!published) return std::unexpected(published.error());
    if (auto verified = verifyRelease(*published, request.fileName, digest.hexDigest(), request.manifestDigest, key);
        !verified) {
        return verified;
    }

    if (::chmod(file->path().c_str(), 0755) != 0) {
        return failWrap("failed to set permissions", systemError("chmod", file->path(), errno));
    }
    if (auto swapped = swapIn(*executable, *file, hooks); !swapped) return swapped;
    file->keep();
    return {};
}

namespace {

Status updateSteps(const UpdateSettings& settings, const UpdateHooks& hooks) {
    // Refused before anything is fetched: without a key nothing could be accepted.
    auto key = decodePublicKey(settings.publicKey);
    if (!key) return std::unexpected(key.error());

    hooks.info("Checking for updates...");
    // Nothing is downloaded on the word of a manifest that is not the
    // releaser's: its version decides what gets installed.
    auto latest = getLatestVersion(settings.webHost, *key, settings.web);
    if (!latest) return failWrap("Could not check for updates", latest.error());
    if (isUpToDate(*latest, settings.currentVersion)) {
        hooks.success("Already up to date (version " + settings.currentVersion + ")");
        if (hooks.finished) hooks.finished(latest->version, false);
        return {};
    }
    const std::string target = terminalSafe(latest->version);
    if (!settings.allowDowngrade && isOlderRelease(latest->version, settings.currentVersion)) {
        return failOfKind(ErrorKind::Refused, "the published version " + target + " is not newer than this one (" +
                                                  settings.currentVersion +
                                                  "); run \"korvel update --allow-downgrade\" to install it anyway");
    }
    const std::string fileName = getBinaryName();
    auto expected = manifestDigest(*latest, fileName);
    if (!expected) return failWrap("Could not check for updates", expected.error());
    hooks.info("New version available: " + target + " (current: " + settings.currentVersion + ")");

    hooks.info("Downloading " + fileName + "...");
    auto executable =
        settings.executablePath.empty() ? runningExecutablePath() : Result<std::string>(settings.executablePath);
    if (!executable) return std::unexpected(executable.error());
    const InstallRequest request{*executable, webFileURL(settings.webHost, fileName), fileName, *expected};
    if (auto installed = installRelease(request, *key, settings, hooks); !installed) return installed;

    hooks.success("Updated to version " + target);
    if (hooks.finished) hooks.finished(latest->version, true);
    return {};
}

}  // namespace

Status runUpdate(const UpdateSettings& settings, const UpdateHooks& hooks) {
    // Errors quote the web host's answers, redirect targets and certificates.
    auto done = updateSteps(settings, hooks);
    if (!done) return failOfKind(done.error().kind(), terminalSafe(done.error().text()));
    return done;
}

}  // namespace korvel::update

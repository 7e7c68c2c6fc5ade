/*
 * Reads and writes per-user files that only their owner may touch. readOwnerOnlyFile checks type,
 * owner, mode bits and size on the descriptor it opened, then reads through readBounded.
 * replacePrivateFile writes a temporary sibling with writeAll, syncs it and renames it over the
 * target. Every system failure is worded by systemError and names the target path, even when the
 * step failed on the temporary file.
 */
#include "common/private_file.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

Error systemError(std::string_view step, const std::string& path, int err) {
    return Error(std::string(step) + " " + path + ": " + systemErrorText(err));
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        // write may take fewer bytes than asked: the loop drops what was written and writes the
        // rest, and it retries a call a signal cut short.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(systemError("write", path, errno));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::string> readBounded(int fd, const std::string& path, std::size_t maxBytes) {
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return content;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(systemError("read", path, errno));
        }
        // The file may have grown since fstat looked at it.
        if (content.size() + static_cast<std::size_t>(n) > maxBytes) return fail(path + ": too large");
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

Result<std::string> readOwnerOnlyFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: a FIFO without a writer must not hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(systemError("open", path, errno));
    struct stat st {};
    // Starts as the refusal, so any failed check below leaves it in place while the descriptor
    // still gets closed.
    Result<std::string> content = fail(path + ": not a file of this user's alone");
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        content = static_cast<std::uintmax_t>(st.st_size) > maxBytes ? fail(path + ": too large")
                                                                     : readBounded(fd, path, maxBytes);
    }
    ::close(fd);
    return content;
}

Status replacePrivateFile(const std::string& path, std::string_view content) {
    std::string tempPath = path + ".XXXXXX";
    // mkostemp replaces the six X's in place, so tempPath then names the created file for the
    // rename and the unlink.
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0) return std::unexpected(systemError("open", path, errno));
    auto written = writeAll(fd, content, path);
    // Syncing before the rename puts the new content on disk before the name points at it.
    if (written && ::fsync(fd) != 0) written = std::unexpected(systemError("sync", path, errno));
    if (::close(fd) != 0 && written) written = std::unexpected(systemError("close", path, errno));
    if (written && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        written = std::unexpected(systemError("rename", path, errno));
    }
    // Any failure, a refused rename included, removes the temporary file; after a successful
    // rename it no longer exists under its own name.
    if (!written) ::unlink(tempPath.c_str());
    return written;
}

}  // namespace korvel

/*
 * Reads and writes the files of a profile's directory under ~/.korvel and picks the values that
 * environment variables override. Every path comes from profileDir through pathInProfile, so an
 * invalid profile name fails before any file is touched. Reads go through readFile, bounded by
 * kMaxFileBytes. Writes go through writePrivateFile, which first creates the directory and then
 * hands the content to replacePrivateFile. loadAccessToken takes KORVEL_TOKEN first, then a
 * profile's token command, then the credentials file.
 */
#include "config/config.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/json_decode.hpp"
#include "common/json_text.hpp"
#include "common/private_file.hpp"
#include "config/profile.hpp"
#include "config/token_command.hpp"

namespace korvel::config {
namespace {

constexpr const char* kConfigFileName = "config.json";
constexpr const char* kCredentialsFileName = "credentials";

// "open /home/u/.korvel/credentials: permission denied"
Error systemError(std::string_view op, const std::string& path, int err) {
    return Error(std::string(op) + " " + path + ": " + systemErrorText(err));
}

Result<std::string> pathInProfile(const char* name, std::string_view profile) {
    return TRY(profileDir(profile)) + "/" + name;
}

std::string sizeLimitText() {
    // A kMaxFileBytes of 1048576 gives "1 MiB".
    return std::to_string(kMaxFileBytes / (std::size_t{1024} * 1024)) + " MiB";
}

Result<std::string> readOpened(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(systemError("stat", path, errno));
    if (!S_ISREG(st.st_mode)) return fail("read " + path + ": not a regular file");
    auto tooLarge = [&] { return fail("read " + path + ": file larger than " + sizeLimitText()); };
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) return tooLarge();
    std::string content;
    // st_size only sizes the buffer; the read loop below still stops at kMaxFileBytes.
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(systemError("read", path, errno));
        }
        // The file may have grown since fstat looked at it.
        if (content.size() + static_cast<std::size_t>(n) > kMaxFileBytes) return tooLarge();
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

// Only a regular file is read. O_NONBLOCK lets the open of a FIFO without a
// writer return at once instead of waiting for one; the type and size are
// then checked on what was actually opened, so a link to /dev/zero or a
// sparse file of a gigabyte is refused before a byte is read.
Result<std::string> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(systemError("open", path, errno));
    auto content = readOpened(fd, path);
    ::close(fd);
    return content;
}

Status makeDirectories(const std::string& path) {
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Each '/' after the first byte ends one prefix to create: "/home/u/.korvel" gives
        // "/home", then "/home/u", then the whole path once find returns npos, which also ends the
        // loop.
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty()) continue;
        // An existing entry is accepted whatever it is; only the full path is checked to be a
        // directory afterwards. Mode 0700, less the umask, applies only to directories this call
        // makes.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(systemError("mkdir", prefix, errno));
        }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(systemError("stat", path, errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(Error("mkdir " + path + ": not a directory"));
    return {};
}

}  // namespace

Result<std::string> getConfigDir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return fail("$HOME is not defined");
    std::string dir(home);
    // A trailing slash is dropped, so "/home/u/" gives "/home/u/.korvel"; a home of "/" stays as
    // it is.
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/.korvel";
}

Status ensureConfigDir(std::string_view profile) {
    return makeDirectories(TRY(profileDir(profile)));
}

std::string getAPIURL(std::string_view profile) {
    // A failed or empty value at any step falls through to the next source instead of failing, so
    // a broken settings file or config.json still ends at the built-in address.
    if (const char* env = std::getenv("KORVEL_API_URL"); env != nullptr && *env != '\0') return env;
    if (!isDefaultProfile(profile)) {
        if (auto settings = loadProfileSettings(profile); settings && !settings->apiURL.empty()) return settings->apiURL;
    }
    if (auto cfg = loadConfig(); cfg && !cfg->apiURL.empty()) return cfg->apiURL;
    return std::string(builtInAPIURL());
}

Result<Config> loadConfig() {
    const std::string path = TRY(pathInProfile(kConfigFileName, kDefaultProfile));
    struct stat st {};
    // Only a missing file means no settings; any other stat failure goes on to readFile, which
    // reports its own error.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return Config{};
    return decodeRecord<Config>(TRY(readFile(path)), "Config");
}

Result<Credentials> loadCredentials(std::string_view profile) {
    const std::string path = TRY(pathInProfile(kCredentialsFileName, profile));
    // A missing credentials file is an error from readFile here, not an empty login.
    auto credentials = TRY(decodeRecord<Credentials>(TRY(readFile(path)), "Credentials"));
    if (auto valid = validateToken(credentials.accessToken); !valid) return failWrap(path, valid.error());
    return credentials;
}

Status validateToken(std::string_view token) {
    // Only bytes below 0x20 and DEL are refused; bytes of 0x80 and above pass, and so does an
    // empty token.
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return fail("access token contains a control character");
    }
    return {};
}

bool environmentTokenSet() {
    const char* token = std::getenv("KORVEL_TOKEN");
    return token != nullptr && *token != '\0';
}

Result<AccessToken> loadAccessToken(std::string_view profile) {
    if (environmentTokenSet()) {
        std::string token = std::getenv("KORVEL_TOKEN");
        if (auto valid = validateToken(token); !valid) {
            // A refused KORVEL_TOKEN is reported under that name with kind Auth, and the
            // credentials file is never tried.
            return std::unexpected(Error::wrap("KORVEL_TOKEN", valid.error()).withKind(ErrorKind::Auth));
        }
        return AccessToken{std::move(token), TokenSource::Environment};
    }
    // A profile that gets its token from a command never falls back to a
    // stored login: that would be another token than the one meant.
    if (!isDefaultProfile(profile)) {
        // A missing profile or an unreadable settings file fails the whole load; an empty
        // token_command falls through to the profile's credentials file.
        const ProfileSettings settings = TRY(loadProfileSettings(profile));
        if (!settings.tokenCommand.empty()) {
            return AccessToken{TRY(runTokenCommand(settings.tokenCommand, profile)), TokenSource::Command};
        }
    }
    return AccessToken{TRY(loadCredentials(profile)).accessToken, TokenSource::CredentialsFile};
}

std::string encodeCredentials(const Credentials& credentials) {
    return encodeJSON(toJSON(credentials), true);
}

Status saveCredentials(const Credentials& credentials, std::string_view profile) {
    // The token is checked before anything touches the disk, so a refused one leaves the old file
    // as it was.
    TRY(validateToken(credentials.accessToken));
    return writePrivateFile(kCredentialsFileName, encodeCredentials(credentials), profile);
}

Result<std::string> readPrivateFile(const std::string& name, std::string_view profile) {
    return readFile(TRY(pathInProfile(name.c_str(), profile)));
}

Status writePrivateFile(const std::string& name, std::string_view content, std::string_view profile) {
    // The directory and its parents come first, since the temporary file beside the target can be
    // created only in an existing directory.
    TRY(ensureConfigDir(profile));
    return replacePrivateFile(TRY(pathInProfile(name.c_str(), profile)), content);
}

Status deleteCredentials(std::string_view profile) {
    const std::string path = TRY(pathInProfile(kCredentialsFileName, profile));
    // A missing file counts as removed, so removing twice is no error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(systemError("remove", path, errno));
    }
    return {};
}

}  // namespace korvel::config

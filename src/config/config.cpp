#include "config/config.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/json_decode.hpp"
#include "common/json_text.hpp"

namespace korvel {
namespace config {
namespace {

constexpr const char* configFileName = "config.json";
constexpr const char* credentialsFileName = "credentials";

// "open /home/u/.korvel/credentials: permission denied"
Error systemError(std::string_view op, const std::string& path, int err) {
    std::string reason = std::strerror(err);
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return Error(std::string(op) + " " + path + ": " + reason);
}

Result<std::string> pathInConfigDir(const char* name) {
    auto dir = GetConfigDir();
    if (!dir) return dir;
    return *dir + "/" + name;
}

Result<std::string> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(systemError("open", path, errno));
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(systemError("read", path, err));
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(systemError("write", path, errno));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status makeDirectories(const std::string& path) {
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty()) continue;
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

Status decodeFields(const ObjectReader& reader, Config& out) {
    return reader.field("api_url", out.APIURL);
}

Status decodeFields(const ObjectReader& reader, Credentials& out) {
    if (auto s = reader.field("access_token", out.AccessToken); !s) return s;
    if (auto s = reader.field("refresh_token", out.RefreshToken); !s) return s;
    if (auto s = reader.field("email", out.Email); !s) return s;
    return reader.field("expires_at", out.ExpiresAt);
}

Result<std::string> GetConfigDir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return fail("$HOME is not defined");
    std::string dir(home);
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/.korvel";
}

Status EnsureConfigDir() {
    auto dir = GetConfigDir();
    if (!dir) return std::unexpected(dir.error());
    return makeDirectories(*dir);
}

std::string GetAPIURL() {
    if (const char* env = std::getenv("KORVEL_API_URL"); env != nullptr && *env != '\0') return env;
    if (auto cfg = LoadConfig(); cfg && !cfg->APIURL.empty()) return cfg->APIURL;
    return KORVEL_DEFAULT_API_URL;
}

Result<Config> LoadConfig() {
    auto path = pathInConfigDir(configFileName);
    if (!path) return std::unexpected(path.error());
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 && errno == ENOENT) return Config{};
    auto content = readFile(*path);
    if (!content) return std::unexpected(content.error());
    return decodeRecord<Config>(*content, "Config");
}

Result<Credentials> LoadCredentials() {
    auto path = pathInConfigDir(credentialsFileName);
    if (!path) return std::unexpected(path.error());
    auto content = readFile(*path);
    if (!content) return std::unexpected(content.error());
    return decodeRecord<Credentials>(*content, "Credentials");
}

std::string encodeCredentials(const Credentials& credentials) {
    nlohmann::ordered_json object = {{"access_token", credentials.AccessToken}};
    if (!credentials.RefreshToken.empty()) object["refresh_token"] = credentials.RefreshToken;
    if (!credentials.Email.empty()) object["email"] = credentials.Email;
    if (credentials.ExpiresAt != 0) object["expires_at"] = credentials.ExpiresAt;
    return encodeJSON(object, true);
}

Status SaveCredentials(const Credentials& credentials) {
    if (auto s = EnsureConfigDir(); !s) return s;
    auto path = pathInConfigDir(credentialsFileName);
    if (!path) return std::unexpected(path.error());

    std::string tempPath = *path + ".XXXXXX";
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0) return std::unexpected(systemError("open", *path, errno));
    auto written = writeAll(fd, encodeCredentials(credentials), *path);
    if (written && ::fsync(fd) != 0) written = std::unexpected(systemError("sync", *path, errno));
    if (::close(fd) != 0 && written) written = std::unexpected(systemError("close", *path, errno));
    if (written && ::rename(tempPath.c_str(), path->c_str()) != 0) {
        written = std::unexpected(systemError("rename", *path, errno));
    }
    if (!written) ::unlink(tempPath.c_str());
    return written;
}

Status DeleteCredentials() {
    auto path = pathInConfigDir(credentialsFileName);
    if (!path) return std::unexpected(path.error());
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(systemError("remove", *path, errno));
    }
    return {};
}

}  // namespace config
}  // namespace korvel

#include "update/package_owner.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvel::update {
namespace {

namespace fs = std::filesystem;

// dpkg lists the path a package ships, which may reach the file through a
// linked directory (/bin on a merged /usr), so a listed path with the same
// file name is resolved before it is compared.
bool listedIn(const fs::path& listFile, const std::string& path, const std::string& suffix) {
    std::ifstream in(listFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line == path) return true;
        if (!line.ends_with(suffix)) continue;
        std::error_code ec;
        const auto resolved = fs::canonical(line, ec);
        if (!ec && resolved == path) return true;
    }
    return false;
}

bool ownedByDpkg(const std::string& path, const std::string& infoDir) {
    const std::string suffix = "/" + fs::path(path).filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(infoDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".list" && listedIn(it->path(), path, suffix)) return true;
    }
    return false;
}

// Runs "rpm -qf <path>" without a shell and with its output discarded; rpm
// exits with 0 only when a package owns the path.
bool ownedByRpm(const std::string& path, const std::string& program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    std::string name = "rpm", query = "-qf", target = path;
    char* argv[] = {name.data(), query.data(), target.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> packageManagerOwning(const std::string& path, const PackageDatabases& databases) {
    if (ownedByDpkg(path, databases.dpkgInfoDir)) return "dpkg";
    for (const auto& program : databases.rpmPrograms) {
        if (::access(program.c_str(), X_OK) != 0) continue;
        if (ownedByRpm(path, program)) return "rpm";
        break;
    }
    return std::nullopt;
}

}  // namespace korvel::update

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvel::update {

// Where installed packages are recorded.
struct PackageDatabases {
    std::string dpkgInfoDir = "/var/lib/dpkg/info";              // its *.list files name every installed path
    std::vector<std::string> rpmPrograms{"/usr/bin/rpm", "/bin/rpm"};  // asked with "rpm -qf" when present
};

// The package manager ("dpkg" or "rpm") that installed the file at `path`
// (absolute, links resolved), or none. Replacing such a file behind the
// package manager's back would make it report a version that is not there.
std::optional<std::string> packageManagerOwning(const std::string& path, const PackageDatabases& databases);

}  // namespace korvel::update

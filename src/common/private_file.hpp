#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace korvel {

// What the program keeps between runs for one user: a login, settings,
// caches of answers and of TLS sessions.

// The content of `path` when it is a regular file (not reached through a
// link) of this user's that no one else may read or write, of at most
// maxBytes. Anything else fails: a file others could have written cannot be
// trusted to say where to connect or what to resume.
Result<std::string> readOwnerOnlyFile(const std::string& path, std::size_t maxBytes);

// Replaces `path` as a whole (mode 0600): the content is written to a
// temporary file beside it, synced and renamed over it, so a reader sees
// the old file or the new, and a failed write leaves the old one. Fails with
// "<step> <path>: <reason>" ("rename /home/u/.korvel/credentials: ...").
Status replacePrivateFile(const std::string& path, std::string_view content);

}  // namespace korvel

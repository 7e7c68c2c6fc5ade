#pragma once

#include <functional>

#include "common/chunk_source.hpp"

namespace korvel::api {

// Takes a successful answer's body as it arrives, asking for each piece:
// the answer is not held whole. The failures of the answer itself (cut
// short, too large, too slow) are the transport's to report, whatever the
// reader made of the pieces it had.
using BodyReader = std::function<void(const ChunkSource& next)>;

}  // namespace korvel::api

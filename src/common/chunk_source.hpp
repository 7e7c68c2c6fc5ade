#pragma once

#include <functional>
#include <string_view>

#include "common/error.hpp"

namespace korvel {

// The pieces of a text, one a call, then an empty piece at its end; or the
// failure that stopped them. A piece need only live until the next call.
using ChunkSource = std::function<Result<std::string_view>()>;

// A whole text as pieces: itself, then the end.
inline ChunkSource sourceOf(std::string_view text) {
    return [text, given = false]() mutable -> Result<std::string_view> {
        if (given) return std::string_view();
        given = true;
        return text;
    };
}

}  // namespace korvel

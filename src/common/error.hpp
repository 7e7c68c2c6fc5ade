#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace korvel {

namespace api {
struct APIError;
}

// An error value: the text shown to the user plus the cause it wraps, so a
// caller can still ask what went wrong underneath ("failed to fetch
// services: Authentication expired...").
class Error {
public:
    Error() = default;
    explicit Error(std::string text) : text_(std::move(text)) {}

    // "prefix: cause" in one step, keeping the cause reachable.
    static Error wrap(std::string_view prefix, const Error& cause);

    // An error that carries an API failure so callers can inspect its status.
    static Error fromAPI(const api::APIError& apiError);

    const std::string& text() const { return text_; }
    const Error* cause() const { return cause_.get(); }

    // The API failure anywhere in the chain, or null.
    const api::APIError* apiError() const;

private:
    std::string text_;
    std::shared_ptr<const Error> cause_;
    std::shared_ptr<const api::APIError> api_;
};

template <typename T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected<Error>(Error(std::move(text)));
}

inline std::unexpected<Error> failWrap(std::string_view prefix, const Error& cause) {
    return std::unexpected<Error>(Error::wrap(prefix, cause));
}

}  // namespace korvel

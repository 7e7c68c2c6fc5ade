// src/common/: what every layer uses and that knows nothing above it:
// errors as values, JSON reading and writing, text made safe for a terminal.
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvel {

// What sort of failure an error is, for a script that must tell a typo from
// an outage: named where the failure is first known, and read back from
// anywhere in the chain of errors wrapping it.
enum class ErrorKind { Usage, Auth, NotFound, Refused, Network, Server, Local };

// An error value: the text shown to the user plus the cause it wraps, so a
// caller can still ask what went wrong underneath ("failed to fetch
// services: Authentication expired...").
class Error {
public:
    Error() = default;
    explicit Error(std::string text) : text_(std::move(text)) {}

    // "prefix: cause" in one step, keeping the cause reachable.
    static Error wrap(std::string_view prefix, const Error& cause);

    // The same error carrying a record of the layer that made it (the API
    // client attaches the failed answer), found again with detail<T>().
    template <typename Detail>
    Error withDetail(Detail detail) const {
        Error e = *this;
        e.detail_ = std::make_shared<const std::any>(std::move(detail));
        return e;
    }

    const std::string& text() const { return text_; }
    const Error* cause() const { return cause_.get(); }

    Error withKind(ErrorKind kind) const {
        Error e = *this;
        e.kind_ = kind;
        return e;
    }
    // The kind nearest the top of the chain; Local when none was named.
    ErrorKind kind() const;

    // The first record of type Detail anywhere in the chain, or null.
    template <typename Detail>
    const Detail* detail() const {
        for (const Error* e = this; e != nullptr; e = e->cause()) {
            if (!e->detail_) continue;
            if (const auto* found = std::any_cast<Detail>(e->detail_.get())) return found;
        }
        return nullptr;
    }

private:
    std::string text_;
    std::shared_ptr<const Error> cause_;
    std::shared_ptr<const std::any> detail_;
    std::optional<ErrorKind> kind_;
};

template <typename T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected<Error>(Error(std::move(text)));
}

inline std::unexpected<Error> failOfKind(ErrorKind kind, std::string text) {
    return std::unexpected<Error>(Error(std::move(text)).withKind(kind));
}

inline std::unexpected<Error> failWrap(std::string_view prefix, const Error& cause) {
    return std::unexpected<Error>(Error::wrap(prefix, cause));
}

// The text of an errno value as network and file errors are usually worded,
// starting in lower case: "connection refused", "permission denied".
std::string systemErrorText(int code);

}  // namespace korvel

// The value of a Result, or a return of its error from the calling function
// (whose own Result may hold another type): `auto path = TRY(configPath());`.
// It stays a GNU statement expression (GCC and clang both have it): standard
// C++ has no expression that returns from the function around it short of
// making every caller a coroutine, and a statement-only form would split
// each `auto x = TRY(...)` into a declaration and a check.
#define TRY(expr)                                                                \
    ({                                                                           \
        auto tryResult_ = (expr);                                                \
        if (!tryResult_) return std::unexpected(std::move(tryResult_).error());  \
        *std::move(tryResult_);                                                  \
    })

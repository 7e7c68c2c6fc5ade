/*
 * Builds chains of wrapped errors, reads a chain's kind, and words errno values.
 */
#include "common/error.hpp"

#include <cstring>

namespace korvel {

Error Error::wrap(std::string_view prefix, const Error& cause) {
    Error e;
    e.text_.reserve(prefix.size() + 2 + cause.text_.size());
    e.text_.append(prefix).append(": ").append(cause.text_);
    // The cause is copied into shared storage, so the wrapper does not depend on the caller's
    // original.
    e.cause_ = std::make_shared<const Error>(cause);
    return e;
}

ErrorKind Error::kind() const {
    // A Network error wrapped twice without kinds still reads Network.
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->kind_) return *e->kind_;
    }
    return ErrorKind::Local;
}

std::string systemErrorText(int code) {
    std::string text = std::strerror(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace korvel

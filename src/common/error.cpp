#include "common/error.hpp"

#include "api/api_error.hpp"

namespace korvel {

Error Error::wrap(std::string_view prefix, const Error& cause) {
    Error e;
    e.text_.reserve(prefix.size() + 2 + cause.text_.size());
    e.text_.append(prefix).append(": ").append(cause.text_);
    e.cause_ = std::make_shared<const Error>(cause);
    return e;
}

Error Error::fromAPI(const api::APIError& apiError) {
    Error e(apiError.Error());
    e.api_ = std::make_shared<const api::APIError>(apiError);
    return e;
}

const api::APIError* Error::apiError() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->api_) return e->api_.get();
    }
    return nullptr;
}

}  // namespace korvel

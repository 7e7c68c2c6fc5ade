#include "exchange.hpp"

#include <exception>

#include "envelope.hpp"
#include "provisioning.hpp"
#include "web_files.hpp"

namespace korvel::sandbox {
namespace {

// Looks like the start of a list answer but never ends, for tests of how
// the client bounds what it reads.
std::string paddedBody(std::size_t size) {
    std::string body = R"({"success":true,"data":[)";
    if (size <= body.size()) return body.substr(0, size);
    body.resize(size, ' ');
    return body;
}

// A planted record of an unexpected shape must not take the sandbox down.
boost::asio::awaitable<ApiResponse> answerSafely(Service& service, const Router& router, const ApiRequest& request) {
    try {
        co_return co_await router.dispatch(service, request);
    } catch (const std::exception& e) {
        co_return failure(500, std::string("internal sandbox error: ") + e.what());
    }
}

}  // namespace

bool isControlPath(const std::string& path) {
    return path.starts_with("/__sandbox/");
}

std::optional<Fault> admit(Service& service, const ApiRequest& request) {
    finishTransitions(service);
    if (isControlPath(request.path)) return std::nullopt;
    service.recorder.record(request, service.tokens);
    return service.faults.take(request.method, request.path);
}

boost::asio::awaitable<Reply> reply(Service& service, const Router& router, const ApiRequest& request,
                                    const std::optional<Fault>& fault) {
    if (fault && fault->drop) co_return Reply{{}, Delivery::Drop};
    Reply out;
    if (fault && fault->bodySize) {
        out.response = {200, paddedBody(*fault->bodySize)};
    } else if (fault && fault->replacesAnswer()) {
        out.response = {fault->status.value_or(200), fault->body.value_or("")};
    } else if (auto file = webFile(service, request)) {
        out.response = std::move(*file);
    } else {
        out.response = co_await answerSafely(service, router, request);
    }
    if (fault && fault->truncate) out.delivery = Delivery::Truncate;
    co_return out;
}

}  // namespace korvel::sandbox

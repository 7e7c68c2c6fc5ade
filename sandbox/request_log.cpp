/*
 * Keeps a bounded history of received requests with credentials masked, and formats one log line
 * per request. record turns each request into a JSON entry, masking the Authorization header
 * through maskAuthorization and the target through maskTarget, then evicts the oldest entries. all
 * returns them in arrival order.
 */
#include "request_log.hpp"

#include <fmt/format.h>

namespace korvel::sandbox {
namespace {

bool isAuthorization(const std::string& name) {
    // 13 is the length of "authorization", and checking it first keeps the index into the literal
    // in bounds.
    if (name.size() != 13) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != "authorization"[i]) return false;
    }
    return true;
}

}  // namespace

void RequestRecorder::record(const ApiRequest& request, const TokenStore& tokens) {
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        const std::string shown = isAuthorization(name) ? maskAuthorization(value, tokens) : value;
        // Repeated header names are folded into one comma-joined value.
        if (headers.contains(name)) {
            headers[name] = headers[name].get<std::string>() + ", " + shown;
        } else {
            headers[name] = shown;
        }
    }
    // This is an estimate rather than the stored JSON's size: target plus body plus 64 per header.
    const std::size_t size = request.target.size() + request.body.size() + 64 * request.headers.size();
    Json entry{{"method", request.method},
               {"target", maskTarget(request.target, tokens)},
               {"headers", std::move(headers)},
               {"body", request.body}};
    if (!request.tls.empty()) entry["tls"] = request.tls;
    entries_.push_back({std::move(entry), size});
    bytes_ += size;
    // This can evict several entries, including the new one if its estimate alone passes
    // byteLimit.
    while (entries_.size() > entryLimit || bytes_ > byteLimit) {
        bytes_ -= entries_.front().bytes;
        entries_.pop_front();
    }
}

Json RequestRecorder::all() const {
    Json list = Json::array();
    for (const auto& entry : entries_) list.push_back(entry.record);
    return list;
}

std::string logLine(const std::string& method, const std::string& maskedTarget, const std::string& outcome,
                    std::chrono::steady_clock::duration elapsed) {
    // Fractional milliseconds, printed with one decimal.
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    return fmt::format("{} {} {} {:.1f}ms\n", method, maskedTarget, outcome, ms);
}

}  // namespace korvel::sandbox

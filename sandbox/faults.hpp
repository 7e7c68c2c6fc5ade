#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "message.hpp"

namespace korvel::sandbox {

// A scripted misbehaviour for the requests that match method and path.
struct Fault {
    std::string method = "*";                // "*" matches any method
    std::string path;                        // matched against the path without its query
    std::optional<int> status;               // scripted answer...
    std::optional<std::string> body;         // ...and its body, verbatim
    std::int64_t delayMs = 0;                // wait before answering
    bool drop = false;                       // close without answering
    bool truncate = false;                   // announce more body than is sent
    std::optional<std::size_t> bodySize;     // answer 200 with a body of this many bytes
    std::optional<std::int64_t> times;       // applies to this many requests, then disappears
    std::int64_t after = 0;                  // lets this many matching requests pass first
    std::int64_t passed = 0;                 // matching requests let through so far

    bool matches(const std::string& requestMethod, const std::string& requestPath) const;
    // A scripted status, body or size replaces the endpoint's own answer.
    bool replacesAnswer() const { return status || body || bodySize; }
};

// Reads one fault object or an array of them; unknown members are refused
// so a misspelt fault fails loudly instead of silently doing nothing.
Result<std::vector<Fault>> parseFaults(const Json& value);

// The active faults, in the order given.
class FaultSet {
public:
    void replace(std::vector<Fault> faults) { faults_ = std::move(faults); }
    void add(std::vector<Fault> faults);
    void clear() { faults_.clear(); }

    // The fault this request gets, if any. The first matching fault whose
    // "after" count is used up applies and spends one of its "times". When
    // none applies the request passes normally and counts toward the
    // "after" of every fault that matched it.
    std::optional<Fault> take(const std::string& method, const std::string& path);

private:
    std::vector<Fault> faults_;
};

}  // namespace korvel::sandbox

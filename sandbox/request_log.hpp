#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

#include "message.hpp"
#include "tokens.hpp"

namespace korvel::sandbox {

// The requests received, for tests that check what the client sent.
// Credentials are masked before anything is stored.
class RequestRecorder {
public:
    void record(const ApiRequest& request, const TokenStore& tokens);
    Json all() const;
    void clear() {
        entries_.clear();
        bytes_ = 0;
    }

private:
    // A runaway client must not grow the sandbox without bound: the oldest
    // entries go first once either limit is passed.
    static constexpr std::size_t entryLimit = 1000;
    static constexpr std::size_t byteLimit = 64 << 20;
    struct Entry {
        Json record;
        std::size_t bytes;
    };
    std::deque<Entry> entries_;
    std::size_t bytes_ = 0;
};

// One line for standard error: method, target (credentials masked), outcome, duration.
std::string logLine(const std::string& method, const std::string& maskedTarget, const std::string& outcome,
                    std::chrono::steady_clock::duration elapsed);

}  // namespace korvel::sandbox

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "common/error.hpp"

namespace korvel::cli {

// Where the login takes its waiting and its notion of now. The program
// always waits for real; tests pass a clock that only records the sleeps,
// so the whole three-attempt schedule runs in milliseconds.
struct LoginClock {
    std::function<void(std::chrono::seconds)> sleep;
    std::function<std::int64_t()> unixNow;  // seconds since the Unix epoch
};

LoginClock systemLoginClock();

// The device-authorization login; the first form waits on the system clock.
Status doAuth();
Status doAuth(const LoginClock& clock);

Status authStatus();
Status authLogout();

}  // namespace korvel::cli

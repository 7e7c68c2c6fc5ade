#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace korvel::config {

// How long a token_command may take: long enough for a password manager
// that asks the user to unlock it, short enough that a hung one is noticed.
inline constexpr std::chrono::milliseconds kTokenCommandLimit{5000};

// A token is a few hundred bytes; more than this is a command printing
// something else (a file, a loop), which is stopped rather than read on.
inline constexpr std::size_t kTokenCommandOutputCap = std::size_t{64} * 1024;

// Runs the program of a profile's token_command (argv[0], looked up in PATH
// when it has no slash) directly, without a shell, and returns what it
// printed on standard output with one trailing "\n" or "\r\n" removed.
//
// The program reads /dev/null and writes its standard error where korvel
// writes its own, so a password manager can explain itself to the user; it
// gets no other descriptor of korvel's. It runs in a process group of its
// own: at `limit`, or when it prints more than kTokenCommandOutputCap bytes,
// the whole group is killed.
//
// Every failure is an Auth error naming the profile, and none holds
// anything the program printed, which may be a token.
Result<std::string> runTokenCommand(std::span<const std::string> argv, std::string_view profile,
                                    std::chrono::milliseconds limit = kTokenCommandLimit);

}  // namespace korvel::config

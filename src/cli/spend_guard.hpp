#pragma once

// The guard on spending: a command that orders or pays refuses, before its
// question, an estimate above the limit the user set, the profile's
// max_spend or --max-spend for one command.

#include <charconv>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cli/args.hpp"
#include "cli/console.hpp"
#include "cli/options.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// A limit as typed: whole rupiah above 0.
std::expected<std::int64_t, UsageError> readSpendLimit(const std::string& value);

// --max-spend N as an entry of a command's option list.
template <typename Options>
Option<Options> maxSpendOption(std::optional<std::int64_t> Options::*limit) {
    return {{"--max-spend", "", "rupiah", "Refuse an estimate above this, for this command (overrides max_spend)"},
            [limit](Options& options, const std::string& value) -> std::expected<void, UsageError> {
                const auto read = readSpendLimit(value);
                if (!read) return std::unexpected(read.error());
                options.*limit = *read;
                return {};
            }};
}

// Refuses an estimate above --max-spend's limit when one was given, else
// above the current profile's max_spend (none when it sets none). The red
// line names both figures and how to raise the limit.
Status checkSpend(Console& console, std::int64_t estimate, std::optional<std::int64_t> typedLimit);

}  // namespace korvel::cli

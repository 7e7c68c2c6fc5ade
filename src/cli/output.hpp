#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace korvel::cli {

// Global option flags, set once by the option scan before any command runs.
inline bool jsonOutput = false;
inline bool quietOutput = false;
inline bool assumeYes = false;
inline bool verboseOutput = false;

// Build identity, copied in by main.
inline std::string Version;
inline std::string BuildDate;
inline std::string Commit;

namespace color {
inline constexpr const char* reset = "\033[0m";
inline constexpr const char* bold = "\033[1m";
inline constexpr const char* red = "\033[31m";
inline constexpr const char* green = "\033[32m";
inline constexpr const char* yellow = "\033[33m";
inline constexpr const char* blue = "\033[34m";
inline constexpr const char* cyan = "\033[36m";
}  // namespace color

// The console streams. Tests point them at memory files.
inline std::FILE* outStream = stdout;
inline std::FILE* errStream = stderr;
inline std::FILE* inStream = stdin;

void writeOut(std::string_view text);
void writeErr(std::string_view text);
void flushOut();

// Formatted print to standard output. The format must be a literal, so text
// from outside (names, server messages) can only ever be an argument.
template <typename... Args>
void outf(fmt::format_string<Args...> format, Args&&... args) {
    writeOut(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void errf(fmt::format_string<Args...> format, Args&&... args) {
    writeErr(fmt::format(format, std::forward<Args>(args)...));
}

void writeStatusLine(const char* prefix, std::string_view message);
void writeDebugLine(std::string_view message);
void writeErrorLine(std::string_view message);

template <typename... Args>
void printSuccess(fmt::format_string<Args...> format, Args&&... args) {
    if (!quietOutput) writeStatusLine("\033[32m✓ \033[0m", fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void printInfo(fmt::format_string<Args...> format, Args&&... args) {
    if (!quietOutput) writeStatusLine("\033[34m→ \033[0m", fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void printWarn(fmt::format_string<Args...> format, Args&&... args) {
    if (!quietOutput) writeStatusLine("\033[33m! \033[0m", fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void PrintDebug(fmt::format_string<Args...> format, Args&&... args) {
    if (verboseOutput) writeDebugLine(fmt::format(format, std::forward<Args>(args)...));
}

// The red error line on standard error; --quiet does not silence it.
template <typename... Args>
void printError(fmt::format_string<Args...> format, Args&&... args) {
    writeErrorLine(fmt::format(format, std::forward<Args>(args)...));
}

// Asks "<message> [y/N]: " and reads one answer; only "y" (any case) is yes.
bool confirmPrompt(std::string_view message);

// Whole rupiah with "." between groups of three: "Rp 1.234.567", "Rp -5.000".
std::string formatIDR(std::int64_t amount);

// The first 10 bytes of a date-time text (its year-month-day part).
std::string formatDate(std::string_view dateTime);

}  // namespace korvel::cli

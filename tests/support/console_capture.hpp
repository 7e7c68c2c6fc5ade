#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/console.hpp"

namespace korvel::test {

// A console whose streams are memory, so tests can compare the exact bytes
// a command writes and feed it the answers it reads.
class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& input = "")
        : out_(open_memstream(&outBuf_, &outLen_)),
          err_(open_memstream(&errBuf_, &errLen_)),
          inText_(input),
          in_(fmemopen(inText_.empty() ? nullptr : inText_.data(), inText_.empty() ? 1 : inText_.size(), "r")),
          console_(out_, err_, in_) {
        if (inText_.empty()) std::fgetc(in_);  // an empty input reads as end of input
    }
    ~ConsoleCapture() {
        std::fclose(out_);
        std::fclose(err_);
        std::fclose(in_);
        std::free(outBuf_);
        std::free(errBuf_);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    cli::Console& get() { return console_; }
    cli::GlobalOptions& options() { return console_.options; }

    std::string out() {
        std::fflush(out_);
        return std::string(outBuf_, outLen_);
    }
    std::string err() {
        std::fflush(err_);
        return std::string(errBuf_, errLen_);
    }

private:
    char* outBuf_ = nullptr;
    char* errBuf_ = nullptr;
    std::size_t outLen_ = 0, errLen_ = 0;
    std::FILE* out_;
    std::FILE* err_;
    std::string inText_;
    std::FILE* in_;
    cli::Console console_;
};

}  // namespace korvel::test

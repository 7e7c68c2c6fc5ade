#pragma once

#include <cstdio>
#include <string>

#include "cli/output.hpp"

namespace korvel::test {

// Points the console streams at memory for one test and restores the global
// flags afterwards, so tests can compare the exact bytes a command writes.
class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& input = "") {
        out_ = open_memstream(&outBuf_, &outLen_);
        err_ = open_memstream(&errBuf_, &errLen_);
        inText_ = input;
        in_ = fmemopen(inText_.empty() ? nullptr : inText_.data(), inText_.empty() ? 1 : inText_.size(), "r");
        if (inText_.empty()) std::fgetc(in_);  // an empty input reads as end of input
        cli::outStream = out_;
        cli::errStream = err_;
        cli::inStream = in_;
    }
    ~ConsoleCapture() {
        cli::outStream = stdout;
        cli::errStream = stderr;
        cli::inStream = stdin;
        std::fclose(out_);
        std::fclose(err_);
        std::fclose(in_);
        std::free(outBuf_);
        std::free(errBuf_);
        cli::jsonOutput = cli::quietOutput = cli::assumeYes = cli::verboseOutput = false;
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string out() {
        std::fflush(out_);
        return std::string(outBuf_, outLen_);
    }
    std::string err() {
        std::fflush(err_);
        return std::string(errBuf_, errLen_);
    }

private:
    std::FILE* out_;
    std::FILE* err_;
    std::FILE* in_;
    char* outBuf_ = nullptr;
    char* errBuf_ = nullptr;
    std::size_t outLen_ = 0, errLen_ = 0;
    std::string inText_;
};

}  // namespace korvel::test

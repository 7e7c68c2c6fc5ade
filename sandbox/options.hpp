#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"

namespace korvel::sandbox {

struct Options {
    std::string address = "127.0.0.1";
    int port = 8080;
    std::string tlsCert;
    std::string tlsKey;
    std::string token;
    std::string seed = "demo";
    bool seedGiven = false;
    std::string stateFile;
    std::vector<std::string> faults;       // JSON texts of --fault
    std::vector<std::string> faultFiles;   // files of --faults
    std::string webRoot;
    bool exitOnStdinEof = false;
    bool allowShell = false;
    int execTimeoutSeconds = 30;
    int transitionSeconds = 3;
    bool help = false;
};

// Reads "--name value" and "--name=value". Every mistake is refused with a
// sentence that names the option.
Result<Options> parseOptions(const std::vector<std::string>& args);

// The text of --help.
const char* helpText();

}  // namespace korvel::sandbox

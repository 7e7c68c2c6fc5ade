#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.hpp"

namespace korvel::test {

// A korvel-sandbox running for the length of one test. It is started with
// --exit-on-stdin-eof and holds the only end of its standard input, so it
// stops by itself even when the test process dies without a destructor.
class SandboxProcess {
public:
    // Starts korvel-sandbox on 127.0.0.1 port 0 with --exit-on-stdin-eof,
    // --transition-time 0, --token <token()>, plus extraArgs. Throws when it
    // does not come up.
    explicit SandboxProcess(std::vector<std::string> extraArgs = {});
    ~SandboxProcess();  // closes its stdin, then SIGTERM, waits
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    const std::string& url() const { return url_; }      // "http://127.0.0.1:PORT" (https with TLS)
    const std::string& token() const { return token_; }  // "sandbox-test-token"

    void setFaults(const nlohmann::json& faults);  // POST /__sandbox/faults
    void clearFaults();                             // DELETE /__sandbox/faults
    void setState(const nlohmann::json& state);     // POST /__sandbox/state
    nlohmann::json state() const;                   // GET /__sandbox/state, the "data" part
    nlohmann::json requests() const;                // GET /__sandbox/requests
    void clearRequests();                           // DELETE /__sandbox/requests
    // POST of a JSON body to another control route; throws unless it answers 200.
    void control(const std::string& target, const nlohmann::json& body);

    // Writes <home>/.korvel/credentials holding token() so korvel runs logged in.
    void writeCredentials(const std::string& home) const;

    // What the sandbox wrote on standard error so far (one line per request).
    std::string log() const;

private:
    struct Answer {
        int status = 0;
        std::string body;
    };
    // Throws on a transport failure; control calls never fail otherwise.
    Answer call(const std::string& method, const std::string& target, const std::string& body) const;
    void expectOK(const Answer& answer, const std::string& what) const;
    void stop();

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string url_;
    std::string token_ = "sandbox-test-token";
    std::unique_ptr<TempDir> logDir_;
    std::string logPath_;
};

}  // namespace korvel::test

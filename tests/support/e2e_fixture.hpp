#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "process.hpp"
#include "sandbox_process.hpp"

namespace korvel::test {

// The environment korvel runs in against a service on loopback: its home,
// and the service's address in place of the real one.
std::map<std::string, std::string> korvelEnvironment(const std::string& home, const std::string& apiURL);

// "METHOD target" of every request the sandbox received, in order.
std::vector<std::string> requestLines(const SandboxProcess& sandbox);

// Runs korvel from `home` against the sandbox, with standard input when given.
RunResult runKorvelAgainst(const SandboxProcess& sandbox, const std::string& home,
                           const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt);

// An end-to-end suite against one sandbox, started once for all its tests,
// and a fresh home per test. Suite is the deriving class, so that each
// suite holds a sandbox of its own.
//
// A suite that needs its sandbox started otherwise, or prepared, gives its
// own SetUpTestSuite calling startSandbox. Nothing is reset between tests
// here: each suite knows which of faults, state and requests it relies on.
template <class Suite>
class SandboxSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() { startSandbox(); }
    static void TearDownTestSuite() { sandbox_.reset(); }

protected:
    static void startSandbox(std::vector<std::string> extraArgs = {}) {
        sandbox_ = std::make_unique<SandboxProcess>(std::move(extraArgs));
    }

    // Stores the sandbox's token in this test's home.
    void logIn() const { sandbox_->writeCredentials(home_.path()); }

    // korvel's environment from this test's home, or from another one.
    std::map<std::string, std::string> environment(const std::string& home = {}) const {
        return korvelEnvironment(home.empty() ? home_.path() : home, sandbox_->url());
    }

    // Runs korvel against the sandbox, from this test's home or another one.
    RunResult korvel(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt,
                     const std::string& home = {}) const {
        return runKorvelAgainst(*sandbox_, home.empty() ? home_.path() : home, args, std::move(input));
    }

    static std::vector<std::string> received() { return requestLines(*sandbox_); }

    static inline std::unique_ptr<SandboxProcess> sandbox_;
    TempDir home_;
};

// The same for a test that needs a sandbox of its own, started afresh with
// its arguments, and a home logged in to it.
class SandboxTest : public ::testing::Test {
protected:
    explicit SandboxTest(std::vector<std::string> sandboxArgs = {}) : sandbox_(std::move(sandboxArgs)) {
        sandbox_.writeCredentials(home_.path());
    }

    // korvel's environment from this test's home, or from another one.
    std::map<std::string, std::string> environment(const std::string& home = {}) const {
        return korvelEnvironment(home.empty() ? home_.path() : home, sandbox_.url());
    }

    // Runs korvel against the sandbox, from this test's home or another one.
    RunResult korvel(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt,
                     const std::string& home = {}) const {
        return runKorvelAgainst(sandbox_, home.empty() ? home_.path() : home, args, std::move(input));
    }

    SandboxProcess sandbox_;
    TempDir home_;
};

}  // namespace korvel::test

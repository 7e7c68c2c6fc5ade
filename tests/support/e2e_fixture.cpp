/*
 * Gives an end-to-end test what it needs to run korvel against a sandbox: an environment naming
 * only HOME and KORVEL_API_URL, the sandbox's requests as "METHOD target" lines, and a run joining
 * the two with optional standard input.
 */
#include "e2e_fixture.hpp"

namespace korvel::test {

std::map<std::string, std::string> korvelEnvironment(const std::string& home, const std::string& apiURL) {
    return {{"HOME", home}, {"KORVEL_API_URL", apiURL}};
}

std::vector<std::string> requestLines(const SandboxProcess& sandbox) {
    std::vector<std::string> lines;
    for (const auto& request : sandbox.requests()) {
        lines.push_back(request["method"].get<std::string>() + " " + request["target"].get<std::string>());
    }
    return lines;
}

RunResult runKorvelAgainst(const SandboxProcess& sandbox, const std::string& home,
                           const std::vector<std::string>& args, std::optional<std::string> input) {
    RunOptions options;
    options.env = korvelEnvironment(home, sandbox.url());
    options.input = std::move(input);
    return runKorvel(args, options);
}

}  // namespace korvel::test

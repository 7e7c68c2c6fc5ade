#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"

int main(int argc, char** argv) {
    korvel::cli::Console console(stdout, stderr, stdin);
    console.build = {KORVEL_VERSION, KORVEL_BUILD_DATE, KORVEL_COMMIT, KORVEL_WEB_HOST, KORVEL_UPDATE_PUBLIC_KEY};

    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto result = korvel::cli::execute(console, args);
    console.flushOut();
    if (!result) {
        std::string line = result.error().text();
        line.push_back('\n');
        console.writeErr(line);
        return 1;
    }
    return 0;
}

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/output.hpp"

int main(int argc, char** argv) {
    korvel::cli::Version = KORVEL_VERSION;
    korvel::cli::BuildDate = KORVEL_BUILD_DATE;
    korvel::cli::Commit = KORVEL_COMMIT;

    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto result = korvel::cli::Execute(args);
    korvel::cli::flushOut();
    if (!result) {
        std::string line = result.error().text();
        line.push_back('\n');
        korvel::cli::writeErr(line);
        return 1;
    }
    return 0;
}

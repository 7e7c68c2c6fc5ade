#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/output.hpp"

namespace {

// Commands return their errors as values; this catches whatever still
// escapes (running out of memory, above all), so the process always ends
// with its message and status 1 rather than an abort.
korvel::Status run(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return korvel::cli::Execute(args);
    } catch (const std::bad_alloc&) {
        return korvel::fail("out of memory");
    } catch (const std::exception& e) {
        return korvel::fail(e.what());
    } catch (...) {
        return korvel::fail("unexpected failure");
    }
}

}  // namespace

int main(int argc, char** argv) {
    korvel::cli::Version = KORVEL_VERSION;
    korvel::cli::BuildDate = KORVEL_BUILD_DATE;
    korvel::cli::Commit = KORVEL_COMMIT;

    const auto result = run(argc, argv);
    korvel::cli::flushOut();
    if (!result) {
        std::string line = result.error().text();
        line.push_back('\n');
        korvel::cli::writeErr(line);
        return 1;
    }
    return 0;
}

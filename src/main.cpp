#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/router.hpp"
#include "common/text.hpp"

namespace {

// Commands return their errors as values; this catches whatever still
// escapes (running out of memory, above all), so the process always ends
// with its message and status 1 rather than an abort.
korvel::Status run(korvel::cli::Console& console, int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return korvel::cli::execute(console, args);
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
    korvel::cli::Console console(stdout, stderr, stdin);
    console.build = {KORVEL_VERSION, KORVEL_BUILD_DATE, KORVEL_COMMIT, KORVEL_WEB_HOST, KORVEL_UPDATE_PUBLIC_KEY};
    console.environment = korvel::cli::processColourEnvironment();

    const auto result = run(console, argc, argv);
    console.flushOut();
    if (!result) {
        using korvel::cli::OutputFormat;
        // A script asked for data gets the failure as data too: one object,
        // the message the command showed first or else the error's own.
        if (console.output == OutputFormat::Json || console.output == OutputFormat::Yaml) {
            const auto& shown = console.shownError();
            console.writeErr(korvel::cli::errorObject(shown ? *shown : result.error().text(), result.error().kind()));
            return 1;
        }
        if (korvel::cli::alreadyShown(result.error())) return 1;
        // The text often carries the service's own words.
        std::string line = korvel::terminalSafe(result.error().text());
        line.push_back('\n');
        console.writeErr(line);
        if (const std::string meant = korvel::cli::suggestionLine(result.error()); !meant.empty()) {
            console.warnOnErr(meant);
        }
        return 1;
    }
    return 0;
}

// version: the build identity as one line, or as JSON when asked.
#include "cli/commands/version/version.hpp"

#include <nlohmann/json.hpp>

#include "common/json_text.hpp"

namespace korvel::cli {

// JSON output takes precedence over the document writer, and the document writer takes precedence
// over the plain line. Each path returns an empty Status, so the command never fails.
Status cmdVersion(Console& console) {
    const BuildIdentity& build = console.build;
    if (console.options.jsonOutput) {
        const nlohmann::json info = {{"build_date", build.buildDate}, {"commit", build.commit}, {"version", build.version}};
        console.writeOut(encodeJSON(info, true) + "\n");
        return {};
    }
    if (console.writesDocument()) {
        console.writeDocument({{"version", build.version}, {"commit", build.commit}, {"build_date", build.buildDate}});
        return {};
    }
    const Palette& c = console.palette();
    console.outf("{}Korvel CLI{} version {}{}{}", c.bold, c.reset, c.cyan, build.version, c.reset);
    // The suffix is dropped only when both fields are "unknown". With just one known, both are
    // printed, e.g. " (build unknown, commit abc123)".
    if (!(build.buildDate == "unknown" && build.commit == "unknown")) {
        console.outf(" (build {}, commit {})", build.buildDate, build.commit);
    }
    console.writeOut("\n");
    return {};
}

}  // namespace korvel::cli

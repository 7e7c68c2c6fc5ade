/*
 * Prints the CLI's version: under --json as a JSON object with build date, commit and version,
 * otherwise as one coloured line.
 */
#include "cli/version.hpp"

#include <nlohmann/json.hpp>

#include "common/json_text.hpp"

namespace korvel::cli {

Status cmdVersion(Console& console) {
    const BuildIdentity& build = console.build;
    if (console.options.jsonOutput) {
        const nlohmann::json info = {{"build_date", build.buildDate}, {"commit", build.commit}, {"version", build.version}};
        console.writeOut(encodeJSON(info, true) + "\n");
        return {};
    }
    console.outf("{}Korvel CLI{} version {}{}{}", color::bold, color::reset, color::cyan, build.version, color::reset);
    // The build details are left out only when both fields are "unknown"; if either is known, both
    // are printed.
    if (!(build.buildDate == "unknown" && build.commit == "unknown")) {
        console.outf(" (build {}, commit {})", build.buildDate, build.commit);
    }
    console.writeOut("\n");
    return {};
}

}  // namespace korvel::cli

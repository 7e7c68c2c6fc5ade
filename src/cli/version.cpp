#include <nlohmann/json.hpp>

#include "cli/commands.hpp"
#include "cli/output.hpp"
#include "common/json_text.hpp"

namespace korvel::cli {

Status cmdVersion() {
    if (jsonOutput) {
        const nlohmann::json info = {{"build_date", BuildDate}, {"commit", Commit}, {"version", Version}};
        writeOut(encodeJSON(info, true) + "\n");
        return {};
    }
    outf("{}Korvel CLI{} version {}{}{}", color::bold, color::reset, color::cyan, Version, color::reset);
    if (!(BuildDate == "unknown" && Commit == "unknown")) {
        outf(" (build {}, commit {})", BuildDate, Commit);
    }
    writeOut("\n");
    return {};
}

}  // namespace korvel::cli

#include "cli/dry_run.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/json_text.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

// The body as the wire carries it, indented, and safe for a terminal while
// still JSON of the same value: it may hold the service's own text (a VPS's
// identifier). The encoding leaves no C0 control raw; terminalSafe shows a
// C1 or bidi control as its \uXXXX escape, which JSON reads back as the
// same character; DEL alone it would show as \x7f, which JSON has no
// escape for, so it is given the \u form first.
std::string shownBody(const nlohmann::json& body) {
    std::string encoded;
    for (const char c : encodeJSON(body, true)) {
        if (c == '\x7f') {
            encoded += "\\u007f";
        } else {
            encoded += c;
        }
    }
    std::string shown;
    for (std::size_t start = 0; start < encoded.size();) {
        const std::size_t end = std::min(encoded.find('\n', start), encoded.size());
        shown += terminalSafe(std::string_view(encoded).substr(start, end - start));
        shown += '\n';
        start = end + 1;
    }
    return shown;
}

}  // namespace

void showPlannedRequest(Console& console, const api::PlannedRequest& request) {
    console.writeOut(fmt::format("Would send: {} {}\n", request.method, request.path) + shownBody(request.body));
    if (!console.writesDocument()) return;
    const Document document = {{"dry_run", true},
                               {"method", request.method},
                               {"path", request.path},
                               {"body", Document(request.body)}};
    console.writeDocument(document);
}

}  // namespace korvel::cli

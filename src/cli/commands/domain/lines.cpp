// Lines the domain subcommands share.
#include "cli/commands/domain/lines.hpp"

#include "common/text.hpp"

namespace korvel::cli {
namespace {

// Six columns hold a five-letter type such as CNAME plus one blank, so "A" is padded with five
// blanks and the names after it start in one column.
constexpr std::size_t kRecordTypeColumn = 6;

}  // namespace

Status refusedBy(Console& console, const std::string& message) {
    console.printError("{}", message);
    // The same message is printed in red and returned as a Refused failure, so a caller can pass
    // this straight back as its own Status.
    return failOfKind(ErrorKind::Refused, message);
}

std::string recordText(const api::DNSRecord& record, const std::string& key) {
    const auto found = record.find(key);
    return found == record.end() ? std::string() : terminalSafe(found->second);
}

void printRecordHead(Console& console, const api::DNSRecord& record) {
    const Palette& c = console.palette();
    console.outf("  {}{}{}  {}\n", c.cyan, padRight(recordText(record, "type"), kRecordTypeColumn), c.reset,
                 recordText(record, "name"));
}

void printNotEnabledHint(Console& console, const std::string& name, std::string_view ending) {
    const Palette& c = console.palette();
    // The ending finishes the sentence, as "to activate" does for the listing.
    console.outf("\nRun '{}korvel domain enable {}{}' {}\n", c.cyan, name, c.reset, ending);
}

}  // namespace korvel::cli

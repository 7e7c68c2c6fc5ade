#pragma once

// What the domain subcommands print alike: the service's refusals, the DNS
// records to create, the hint to enable the add-on first.
#include <string>
#include <string_view>

#include "api/domain_records.hpp"
#include "cli/console.hpp"
#include "common/error.hpp"

namespace korvel::cli {

// The service's own words, on the red line and as the returned error alike;
// never a format string, so "100% used" arrives as sent.
Status refusedBy(Console& console, const std::string& message);

// A record's member as terminalSafe shows it (the records are only ever
// printed); empty when missing.
std::string recordText(const api::DNSRecord& record, const std::string& key);

// "  <type>  <name>", the type in cyan and padded inside the colour, so
// names line up after it.
void printRecordHead(Console& console, const api::DNSRecord& record);

// "Run 'korvel domain enable <name>' <ending>" after an empty line.
void printNotEnabledHint(Console& console, const std::string& name, std::string_view ending);

}  // namespace korvel::cli

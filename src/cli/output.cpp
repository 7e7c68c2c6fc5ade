/*
 * Turns a command's answer, held as an ordered JSON document, into the text an output format calls
 * for, and narrows lists in the client. renderDocument picks a writer by format: YAML through
 * emitYAML, tab-separated rows, one name per row, indented JSON, or an aligned table. The
 * tab-separated and table writers both take their columns from columnsOf, and each wraps a single
 * record as a one-row list. Every scalar that reaches a cell or a name line goes through cellText.
 * selectRows only computes positions after filtering and sorting; pickRows in the header then
 * moves the rows into that order.
 */
#include "cli/output.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fnmatch.h>
#include <yaml-cpp/yaml.h>

#include "common/text.hpp"

namespace korvel::cli {
namespace {

// Pairs a format with the word that names it. kFormats holds one pair per format, in the order the
// help lists them, and both lookups below scan it.
struct NamedFormat {
    std::string_view name;
    OutputFormat format;
};

constexpr std::array<NamedFormat, 6> kFormats{{{"table", OutputFormat::Table},
                                               {"wide", OutputFormat::Wide},
                                               {"json", OutputFormat::Json},
                                               {"yaml", OutputFormat::Yaml},
                                               {"tsv", OutputFormat::Tsv},
                                               {"name", OutputFormat::Name}}};

constexpr std::size_t kFormatCount = kFormats.size();

// Built at compile time from kFormats, so the completion and help words cannot drift from the
// names the lookups accept. outputFormatWords hands out a span over this static array, which stays
// valid for the whole run.
constexpr auto kFormatWords = [] {
    std::array<std::string_view, kFormatCount> words{};
    std::size_t at = 0;
    for (const NamedFormat& named : kFormats) words[at++] = named.name;
    return words;
}();

// A scalar as one cell or line: strings made safe (a tab or a newline in a
// name shows as \x09 or \x0a, so it cannot split a row), numbers as written,
// null as nothing; a nested value as compact JSON.
std::string cellText(const Document& value) {
    if (value.is_string()) return terminalSafe(value.get_ref<const std::string&>());
    if (value.is_null()) return "";
    // Written compact, with every character beyond ASCII escaped and invalid UTF-8 replaced rather
    // than thrown on. For example, 3 gives "3", true gives "true" and {"a":[1]} gives {"a":[1]}.
    return value.dump(-1, ' ', true, Document::error_handler_t::replace);
}

void emitYAML(YAML::Emitter& out, const Document& value) {
    switch (value.type()) {
        case Document::value_t::object:
            // An empty map in flow style prints as "{}".
            if (value.empty()) out << YAML::Flow;
            out << YAML::BeginMap;
            for (const auto& [key, member] : value.items()) {
                // The keys are this program's own words, safe unquoted.
                out << YAML::Key << key << YAML::Value;
                emitYAML(out, member);
            }
            out << YAML::EndMap;
            break;
        case Document::value_t::array:
            // An empty list is still a list: "[]", never a null.
            if (value.empty()) out << YAML::Flow;
            out << YAML::BeginSeq;
            for (const auto& member : value) emitYAML(out, member);
            out << YAML::EndSeq;
            break;
        case Document::value_t::string:
            out << YAML::DoubleQuoted << value.get_ref<const std::string&>();
            break;
        case Document::value_t::boolean:
            out << value.get<bool>();
            break;
        case Document::value_t::number_integer:
            out << value.get<std::int64_t>();
            break;
        // Unsigned values are written on their own, so one above the int64 range keeps its digits.
        case Document::value_t::number_unsigned:
            out << value.get<std::uint64_t>();
            break;
        case Document::value_t::number_float:
            out << value.get<double>();
            break;
        // Null lands here, as does any other type the switch does not name.
        default:
            out << YAML::Null;
            break;
    }
}

std::string yamlText(const Document& document) {
    YAML::Emitter out;
    // Every character beyond ASCII escaped: no control character, C1 code or
    // bidi override the service sent reaches the terminal as itself.
    out.SetOutputCharset(YAML::EscapeNonAscii);
    out.SetBoolFormat(YAML::TrueFalseBool);
    out.SetNullFormat(YAML::LowerNull);
    out.SetIndent(2);
    emitYAML(out, document);
    // The emitter's text gets the trailing newline that every rendered document ends with.
    std::string text = out.c_str();
    text.push_back('\n');
    return text;
}

std::string tsvText(const Document& document, const TableView& view) {
    // A single record is a table of one row.
    const Document rows = document.is_array() ? document : Document::array({document});
    const std::vector<std::string> columns = columnsOf(rows, view);
    std::string text;
    const auto line = [&text](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text.push_back('\t');
            text += cells[i];
        }
        text.push_back('\n');
    };
    // Unlike renderTable, this header keeps the keys as typed rather than in capitals.
    if (!view.noHeader) line(columns);
    for (const auto& row : rows) {
        std::vector<std::string> cells;
        cells.reserve(columns.size());
        // A key the row lacks, or a row that is no object, gives an empty cell, so every line has
        // one cell per column.
        for (const auto& column : columns) cells.push_back(row.contains(column) ? cellText(row[column]) : "");
        line(cells);
    }
    return text;
}

std::string nameLines(const Document& document) {
    std::string text;
    // Each element of the document is a row. A row with none of the three keys still yields an
    // empty line, keeping one line per row.
    for (const auto& row : document) {
        // What names a row: its name, a domain's domain, else its ID.
        for (const char* key : {"name", "domain", "id"}) {
            if (!row.contains(key)) continue;
            text += cellText(row[key]);
            break;
        }
        text.push_back('\n');
    }
    return text;
}

// Numbers compare as numbers, everything else by its text; a row without
// the key sorts first.
bool lessByKey(const Document& a, const Document& b, const std::string& key) {
    const bool hasA = a.contains(key), hasB = b.contains(key);
    // When either key is missing, a row that lacks it comes before one that has it. Two rows that
    // both lack it compare equal, so the stable sort keeps their order.
    if (!hasA || !hasB) return !hasA && hasB;
    const Document& x = a[key];
    const Document& y = b[key];
    // Comparing as numbers puts 9 before 10, where text would put "10" first. A number compared
    // against a string falls back to text.
    if (x.is_number() && y.is_number()) return x.get<double>() < y.get<double>();
    return cellText(x) < cellText(y);
}

// Code points, as padRight counts them.
std::size_t shownWidth(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (C3 A9) counts as
    // one.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool keeps(const Document& row, const ListView::Filter& filter) {
    // A row without the filter's field is dropped, whatever the pattern.
    if (!row.contains(filter.key)) return false;
    const Document& value = row[filter.key];
    // Strings match on their raw text and other values on cellText. So a number 2 matches "2",
    // true matches "true", and the pattern "run*" keeps "RUNNING".
    const std::string text = value.is_string() ? value.get<std::string>() : cellText(value);
    // Statuses come in any case ("RUNNING", "running"), so case is ignored.
    return equalFoldASCII(text, filter.pattern) || ::fnmatch(filter.pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

std::optional<OutputFormat> outputFormatNamed(std::string_view word) {
    for (const auto& named : kFormats) {
        if (named.name == word) return named.format;
    }
    return std::nullopt;
}

std::string_view outputFormatName(OutputFormat format) {
    for (const auto& named : kFormats) {
        if (named.format == format) return named.name;
    }
    // A value outside kFormats falls back to the table's word.
    return "table";
}

std::span<const std::string_view> outputFormatWords() {
    return kFormatWords;
}

bool writesDocument(OutputFormat format) {
    // True for json, yaml, tsv and name; the two table formats write for a person.
    return format != OutputFormat::Table && format != OutputFormat::Wide;
}

std::vector<std::string> columnsOf(const Document& rows, const TableView& view) {
    // Chosen columns are returned as given, even when no row has those keys.
    if (!view.columns.empty()) return view.columns;
    std::vector<std::string> columns;
    // Otherwise the columns are the first row's keys in their stored order. An empty list, or a
    // first element that is no object, gives no columns, and keys that only later rows have are
    // not shown.
    if (!rows.empty() && rows.front().is_object()) {
        for (const auto& [key, value] : rows.front().items()) columns.push_back(key);
    }
    return columns;
}

std::string renderDocument(const Document& document, OutputFormat format, const TableView& view) {
    switch (format) {
        case OutputFormat::Yaml:
            return yamlText(document);
        case OutputFormat::Tsv:
            return tsvText(document, view);
        case OutputFormat::Name:
            return nameLines(document);
        case OutputFormat::Table:
        case OutputFormat::Wide:
            // A single record is shown as a one-row table.
            return renderTable(document.is_array() ? document : Document::array({document}), view);
        case OutputFormat::Json:
            break;
    }
    // Json leaves the switch and is written here, with invalid UTF-8 replaced rather than thrown
    // on.
    return document.dump(2, ' ', true, Document::error_handler_t::replace) + "\n";
}

std::string renderTable(const Document& rows, const TableView& view) {
    const std::vector<std::string> columns = columnsOf(rows, view);
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size() + 1);
    if (!view.noHeader) {
        cells.push_back(columns);
        // Headings are the keys in capitals, so "status" shows as "STATUS".
        for (auto& heading : cells.front()) heading = upperASCII(heading);
    }
    for (const auto& row : rows) {
        std::vector<std::string> line;
        line.reserve(columns.size());
        for (const auto& column : columns) line.push_back(row.contains(column) ? cellText(row[column]) : "");
        cells.push_back(std::move(line));
    }
    // Every line has exactly one cell per column, so indexing widths by cell position stays within
    // the columns.
    std::vector<std::size_t> widths(columns.size(), 0);
    for (const auto& line : cells) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], shownWidth(line[i]));
        }
    }
    std::string text;
    for (const auto& line : cells) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Each cell but the last is padded to its column's width plus two, the gutter between
            // columns. With a width of 5, "web" becomes "web" followed by four blanks. The last
            // cell is left unpadded.
            out += i + 1 < line.size() ? padRight(line[i], widths[i] + 2) : line[i];
        }
        // Empty cells at the end of a row leave no blanks behind.
        out.erase(out.find_last_not_of(' ') + 1);
        text += out;
        text.push_back('\n');
    }
    return text;
}

std::string_view errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Usage:
            return "usage";
        case ErrorKind::Auth:
            return "auth";
        case ErrorKind::NotFound:
            return "not_found";
        case ErrorKind::Refused:
            return "refused";
        case ErrorKind::Network:
            return "network";
        case ErrorKind::Server:
            return "server";
        case ErrorKind::Local:
            // Local, and any value outside the named kinds, reads as "local".
            break;
    }
    return "local";
}

std::string errorObject(std::string_view message, ErrorKind kind) {
    // For the message "x" and NotFound this gives {"error":{"message":"x","kind":"not_found"}}.
    const Document object{{"error", {{"message", std::string(message)}, {"kind", std::string(errorKindName(kind))}}}};
    return object.dump(-1, ' ', true, Document::error_handler_t::replace) + "\n";
}

std::vector<std::size_t> selectRows(const Document& rows, const ListView& view) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row stays only when every filter keeps it; with no filters, every row stays.
        const bool kept = std::all_of(view.filters.begin(), view.filters.end(),
                                      [&](const ListView::Filter& filter) { return keeps(rows[i], filter); });
        if (kept) positions.push_back(i);
    }
    if (!view.sortKey.empty()) {
        // Descending swaps the arguments rather than negating the result, so the comparison stays
        // a strict ordering. Rows missing the key then come last, and the stable sort still keeps
        // equal rows in the service's order.
        std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
            return view.descending ? lessByKey(rows[b], rows[a], view.sortKey)
                                   : lessByKey(rows[a], rows[b], view.sortKey);
        });
    }
    return positions;
}

}  // namespace korvel::cli

#pragma once

// What a command's answer is written as: today's tables, or one document a
// script can parse (-o json|yaml|tsv|name), and the error object beside it.
// Documents keep their keys in the order they are documented, so they are
// ordered_json, never the sorted kind.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.hpp"

namespace korvel::cli {

using Document = nlohmann::ordered_json;

enum class OutputFormat { Table, Wide, Json, Yaml, Tsv, Name };

// The format a word names ("json"), or nullopt.
std::optional<OutputFormat> outputFormatNamed(std::string_view word);
std::string_view outputFormatName(OutputFormat format);
// Every format's word, in the order the help names them.
std::span<const std::string_view> outputFormatWords();

// Formats that put exactly one document on standard output and every line
// meant for a person on standard error.
bool writesDocument(OutputFormat format);

// What a command can give as a document: nothing (a terminal session, a
// script), one record, or a list, which alone has names to print one per
// line.
enum class Documents { None, Record, List };

// The columns of a table or of tab-separated rows, by document key, and
// whether the header line is left out.
struct TableView {
    std::vector<std::string> columns;
    bool noHeader = false;
};

// The document as the format writes it: JSON indented by two blanks with
// every character beyond ASCII escaped; YAML with every string quoted, so a
// name like "123" or "no" keeps its type; tab-separated rows under a header
// line; one name (else ID) per line. Whatever came from the service is made
// safe for a terminal on the way. A document's text ends with a newline.
std::string renderDocument(const Document& document, OutputFormat format, const TableView& view);

// The rows as an aligned table, headed by the keys in capitals: what -o
// wide prints, and a table whose columns were chosen. Values are shown
// whole, made safe for a terminal.
std::string renderTable(const Document& rows, const TableView& view);

// The keys a table shows when none were chosen: the view's, else every key
// of the first row.
std::vector<std::string> columnsOf(const Document& rows, const TableView& view);

// {"error": {"message": …, "kind": …}} on one line, with its newline.
std::string errorObject(std::string_view message, ErrorKind kind);
std::string_view errorKindName(ErrorKind kind);

// A list narrowed and ordered in the client, the API having no query for
// it: each filter keeps the rows whose field equals the value or matches it
// as a shell pattern; the sort key orders them, descending when it began
// with "-", numbers as numbers, rows of equal keys keeping their order.
struct ListView {
    struct Filter {
        std::string key;
        std::string pattern;
    };
    std::vector<Filter> filters;
    std::string sortKey;  // empty: the service's order
    bool descending = false;
    TableView table;

    // Whether any row may be left out or moved.
    bool narrows() const { return !filters.empty() || !sortKey.empty(); }
};

// The positions of the rows the view keeps, in the order it shows them.
std::vector<std::size_t> selectRows(const Document& rows, const ListView& view);

// The rows at `positions`, in that order.
template <typename Rows>
Rows pickRows(Rows rows, std::span<const std::size_t> positions) {
    Rows picked;
    if constexpr (requires { picked.reserve(positions.size()); }) picked.reserve(positions.size());
    for (const std::size_t at : positions) picked.push_back(std::move(rows[at]));
    return picked;
}

}  // namespace korvel::cli

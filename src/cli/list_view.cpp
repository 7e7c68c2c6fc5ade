/*
 * Reads the --filter, --sort and --columns values of a list command into a ListView. Each key is
 * checked against the list's field names, so a bad key fails as a usage error before anything is
 * fetched. writeList then picks the output by the console's format: a document, an aligned table,
 * or the command's own table.
 */
#include "cli/list_view.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace korvel::cli {
namespace {

// A linear search; the error names the option and lists every allowed field in order.
std::expected<void, UsageError> checkField(std::string_view option, std::string_view key,
                                           std::span<const std::string_view> fields) {
    if (std::find(fields.begin(), fields.end(), key) != fields.end()) return {};
    return std::unexpected(UsageError{fmt::format("Unknown field '{}' for {}: use {}", key, option,
                                                  fmt::join(fields.begin(), fields.end(), ", ")),
                                      Error(fmt::format("unknown field for {}: {}", option, key))});
}

}  // namespace

std::expected<void, UsageError> readFilter(const std::string& value, std::span<const std::string_view> fields,
                                           ListView& view) {
    const std::size_t equals = value.find('=');
    // Splits at the first '=': "a=b=c" gives key "a" and value "b=c". An empty key is refused, but
    // "status=" is kept with an empty value.
    if (equals == std::string::npos || equals == 0) {
        return std::unexpected(UsageError{fmt::format("Invalid --filter value '{}': use KEY=VALUE, e.g., status=running",
                                                      value),
                                          Error("invalid --filter value: " + value)});
    }
    ListView::Filter filter{value.substr(0, equals), value.substr(equals + 1)};
    TRY(checkField("--filter", filter.key, fields));
    // Filters pile up across repeated --filter options, while --sort and --columns replace what an
    // earlier use set.
    view.filters.push_back(std::move(filter));
    return {};
}

std::expected<void, UsageError> readSort(const std::string& value, std::span<const std::string_view> fields,
                                         ListView& view) {
    // "-created_at" gives key "created_at", descending. A lone "-" gives an empty key, which
    // checkField refuses unless an empty name is among the fields.
    const bool descending = value.starts_with('-');
    const std::string key = descending ? value.substr(1) : value;
    TRY(checkField("--sort", key, fields));
    view.sortKey = key;
    view.descending = descending;
    return {};
}

std::expected<void, UsageError> readColumns(const std::string& value, std::span<const std::string_view> fields,
                                            ListView& view) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    // The "<=" means a trailing comma yields an empty column, checked like any other. For example,
    // "id,domain" gives "id" then "domain".
    while (start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        std::string column = value.substr(start, comma - start);
        TRY(checkField("--columns", column, fields));
        columns.push_back(std::move(column));
        start = comma + 1;
    }
    view.table.columns = std::move(columns);
    return {};
}

void writeList(Console& console, const std::function<Document()>& rows, const TableView& view,
               const std::function<void()>& printTable) {
    // The view is handed to the console before the document is written.
    if (console.writesDocument()) {
        console.tableView = view;
        console.writeDocument(rows());
    } else if (console.output == OutputFormat::Wide || !view.columns.empty() || view.noHeader) {
        console.writeOut(renderTable(rows(), view));
    } else {
        printTable();
    }
}

}  // namespace korvel::cli

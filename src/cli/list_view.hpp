#pragma once

// What the three list commands (service list, credit history, domain list)
// share: --filter, --sort, --columns and --no-header as entries of their
// option lists, and the one way a fetched list is written.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cli/args.hpp"
#include "cli/console.hpp"
#include "cli/options.hpp"
#include "cli/output.hpp"

namespace korvel::cli {

// Each reader checks its keys against the list's document fields, so a
// misspelt key is refused before anything is fetched.
std::expected<void, UsageError> readFilter(const std::string& value, std::span<const std::string_view> fields,
                                           ListView& view);
std::expected<void, UsageError> readSort(const std::string& value, std::span<const std::string_view> fields,
                                         ListView& view);
std::expected<void, UsageError> readColumns(const std::string& value, std::span<const std::string_view> fields,
                                            ListView& view);

// The document keys of a list, which its options may name. One lives as
// long as the program: the option entries keep a pointer to it.
struct ListFields {
    std::span<const std::string_view> names;
};

template <typename Options>
OptionList<Options> listViewOptions(ListView Options::*view, const ListFields& fields) {
    using Applied = std::expected<void, UsageError>;
    const ListFields* known = &fields;
    return {
        {{"--filter", "", "key=value", "Only rows whose field matches (exact or shell pattern); repeatable"},
         [view, known](Options& options, const std::string& value) -> Applied {
             return readFilter(value, known->names, options.*view);
         }},
        {{"--sort", "", "key", "Order the rows by a field; -key for descending"},
         [view, known](Options& options, const std::string& value) -> Applied {
             return readSort(value, known->names, options.*view);
         }},
        {{"--columns", "", "a,b,c", "Show these fields, in this order (table, wide, tsv)"},
         [view, known](Options& options, const std::string& value) -> Applied {
             return readColumns(value, known->names, options.*view);
         }},
        {{"--no-header", "", "", "Leave out the header line (table, wide, tsv)"},
         [view](Options& options, const std::string&) -> Applied {
             (options.*view).table.noHeader = true;
             return {};
         }},
    };
}

// Writes rows already narrowed by selectRows: the document under -o json,
// yaml, tsv or name; an aligned table of every field under -o wide, or of
// the chosen ones with --columns or --no-header; otherwise `printTable`,
// the command's own table as it has always been. The document is made only
// when it is written, so a long list in its usual table is never held twice.
void writeList(Console& console, const std::function<Document()>& rows, const TableView& view,
               const std::function<void()>& printTable);

}  // namespace korvel::cli

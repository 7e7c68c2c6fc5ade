// Documents as -o writes them: every format parses back to what was given,
// nothing from the service reaches the terminal as a control, and a list is
// narrowed and ordered as the options say.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "cli/output.hpp"

using korvel::ErrorKind;
using namespace korvel::cli;

namespace {

// Names a hostile service might send: an escape sequence, a bidi override,
// a tab and a newline that would split a row, bytes that are not UTF-8, and
// words YAML would read as another type.
const std::vector<std::string> kHostileNames{"\x1b]0;owned\x07title", "abc\u202Edef", "tab\there", "two\nlines",
                                             "bad\xff\xfe", "123", "no", "null", ""};

// Builds one record per name. id is the index, name is the given name, and up is true at even
// indices. For example, three names give ids 0, 1, 2 and up true, false, true. Later checks
// recompute these same values from the index.
Document rowsNamed(const std::vector<std::string>& names) {
    Document rows = Document::array();
    for (std::size_t i = 0; i < names.size(); ++i) {
        rows.push_back({{"id", static_cast<std::int64_t>(i)}, {"name", names[i]}, {"up", i % 2 == 0}});
    }
    return rows;
}

// Checks byte by byte, so UTF-8 bytes at 0x80 and above never count as controls. The cast is
// needed because a signed char would make those bytes negative and thus below 0x20. Newline and
// tab are exempt only when their flags say so. DEL (0x7f) always counts.
bool hasControl(const std::string& text, bool newlinesAllowed, bool tabsAllowed) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n' && newlinesAllowed) continue;
        if (byte == '\t' && tabsAllowed) continue;
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

// True when no byte is 0x80 or above, so an empty string is ASCII.
bool isASCII(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

// Both formats must be pure ASCII and may contain only newlines as control bytes. The escape
// sequence, bidi override, tab and non-UTF-8 names therefore all have to appear escaped. Each text
// must also end in a newline.
TEST(Document, JsonAndYamlGiveBackEveryValueWithItsTypeAndNothingRaw) {
    const Document rows = rowsNamed(kHostileNames);
    const std::string json = renderDocument(rows, OutputFormat::Json, {});
    const std::string yaml = renderDocument(rows, OutputFormat::Yaml, {});
    for (const std::string* text : {&json, &yaml}) {
        EXPECT_TRUE(isASCII(*text)) << *text;
        EXPECT_FALSE(hasControl(*text, true, false)) << *text;
        EXPECT_TRUE(text->ends_with("\n"));
    }

    // JSON is read back with the program's own Document parser, and YAML with yaml-cpp, so each
    // format is checked by an independent reader.
    const Document fromJson = Document::parse(json);
    const YAML::Node fromYaml = YAML::Load(yaml);
    ASSERT_EQ(fromJson.size(), kHostileNames.size());
    ASSERT_EQ(fromYaml.size(), kHostileNames.size());
    for (std::size_t i = 0; i < kHostileNames.size(); ++i) {
        // Invalid UTF-8 cannot survive either format; everything else does.
        if (kHostileNames[i].find('\xff') == std::string::npos) {
            EXPECT_EQ(fromJson[i]["name"], kHostileNames[i]);
            EXPECT_EQ(fromYaml[i]["name"].as<std::string>(), kHostileNames[i]);
        }
        // A name of digits stays a string, a flag a boolean, an ID a number.
        EXPECT_EQ(fromYaml[i]["name"].Tag(), "!");
        EXPECT_EQ(fromYaml[i]["up"].as<bool>(), i % 2 == 0);
        EXPECT_EQ(fromYaml[i]["id"].as<std::int64_t>(), static_cast<std::int64_t>(i));
    }
}

// JSON and YAML both write an empty array as "[]" plus a newline, while the name format writes
// nothing at all. TSV with chosen columns and the flag false still prints the header, so scripts
// see the column names even with no rows.
TEST(Document, AnEmptyListIsAnEmptyListInEveryFormat) {
    const Document none = Document::array();
    EXPECT_EQ(renderDocument(none, OutputFormat::Json, {}), "[]\n");
    EXPECT_EQ(renderDocument(none, OutputFormat::Yaml, {}), "[]\n");
    EXPECT_EQ(renderDocument(none, OutputFormat::Name, {}), "");
    EXPECT_EQ(renderDocument(none, OutputFormat::Tsv, {{"id", "name"}, false}), "id\tname\n");
}

// TSV has a header line plus one line per row, and names has one line per row. With nine names
// that is 10 and 9 newlines. A newline inside a name would add a line, so names must be escaped.
TEST(Document, TsvAndNamesKeepOneRowPerLineWhateverTheNames) {
    const Document rows = rowsNamed(kHostileNames);
    const std::string tsv = renderDocument(rows, OutputFormat::Tsv, {});
    const std::string names = renderDocument(rows, OutputFormat::Name, {});
    EXPECT_FALSE(hasControl(tsv, true, true)) << tsv;
    EXPECT_FALSE(hasControl(names, true, false)) << names;
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\n'), static_cast<long>(kHostileNames.size() + 1));
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), static_cast<long>(kHostileNames.size()));
    // Three columns: two tabs on every line, the ones in names shown as \x09.
    std::size_t start = 0;
    // Walks the text line by line. Because the text ends in a newline, the last find lands on the
    // final byte and start becomes the size, which ends the loop.
    while (start < tsv.size()) {
        const std::size_t end = tsv.find('\n', start);
        const std::string line = tsv.substr(start, end - start);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
        start = end + 1;
    }
    // Without chosen columns, the header follows the record's key order (id, name, up), and the
    // first row starts with id 0.
    EXPECT_TRUE(tsv.starts_with("id\tname\tup\n0\t")) << tsv;
}

TEST(Document, ChosenColumnsComeInTheirOrderAndTheHeaderCanGo) {
    const Document rows = rowsNamed({"alpha", "beta"});
    // With the flag true the header is dropped, and the cells come in the chosen order, name
    // before id.
    EXPECT_EQ(renderDocument(rows, OutputFormat::Tsv, {{"name", "id"}, true}), "alpha\t0\nbeta\t1\n");
    // The table uppercases the header and pads each column but the last to its widest cell plus
    // two blanks. "alpha" is 5 wide, so "NAME" is followed by 3 blanks. Booleans print as true and
    // false.
    EXPECT_EQ(renderTable(rows, {{"name", "up"}, false}),
              "NAME   UP\n"
              "alpha  true\n"
              "beta   false\n");
    // A single record is a table of one row.
    EXPECT_EQ(renderDocument(rows[0], OutputFormat::Tsv, {}), "id\tname\tup\n0\talpha\ttrue\n");
}

// Widths count characters, not bytes. "Kafé ☕" is 6 characters, so the first column is 8 wide:
// "NAME" plus 4 blanks, "db" plus 6. That row's empty last cell leaves the line ending right after
// the name, with no trailing blanks.
TEST(Document, TableColumnsLineUpByCharactersAndRowsEndWithoutBlanks) {
    Document rows = Document::array();
    rows.push_back({{"name", "Kafé ☕"}, {"note", ""}});
    rows.push_back({{"name", "db"}, {"note", "x"}});
    EXPECT_EQ(renderTable(rows, {}),
              "NAME    NOTE\n"
              "Kafé ☕\n"
              "db      x\n");
}

// A filter matches when the value equals the given text or the "*" pattern ignoring case, so
// "running" takes RUNNING, running and Running. Every filter must match, and a key absent from a
// row matches nothing. Sorting by price is numeric and stable. Ascending gives 30000 (rows 1, 3 in
// their given order), then 90000 (row 0), then 100000 (row 2). Descending still keeps 1 before 3.
TEST(SelectRows, FiltersMatchExactlyOrAsPatternsIgnoringCaseAndSortsKeepTies) {
    Document rows = Document::array();
    rows.push_back({{"name", "web-1"}, {"status", "RUNNING"}, {"price", 90000}});
    rows.push_back({{"name", "db"}, {"status", "stopped"}, {"price", 30000}});
    rows.push_back({{"name", "web-2"}, {"status", "running"}, {"price", 100000}});
    rows.push_back({{"name", "cache"}, {"status", "Running"}, {"price", 30000}});

    struct Case {
        std::vector<ListView::Filter> filters;
        std::string sortKey;
        bool descending;
        // The indices, into rows, of the rows expected, in the order expected.
        std::vector<std::size_t> want;
    };
    const Case cases[] = {
        {{}, "", false, {0, 1, 2, 3}},
        {{{"status", "running"}}, "", false, {0, 2, 3}},
        {{{"name", "web-*"}}, "", false, {0, 2}},
        {{{"name", "web-*"}, {"status", "RUN*"}}, "", false, {0, 2}},
        {{{"name", "nothing"}}, "", false, {}},
        {{{"missing", "x"}}, "", false, {}},
        // Numbers as numbers (100000 after 90000), ties in the service's order.
        {{}, "price", false, {1, 3, 0, 2}},
        {{}, "price", true, {2, 0, 1, 3}},
        {{}, "name", false, {3, 1, 0, 2}},
        {{{"status", "running"}}, "price", true, {2, 0, 3}},
    };
    for (const Case& c : cases) {
        // A fresh view for each case, so no filter or sort from an earlier case carries over.
        ListView view;
        view.filters = c.filters;
        view.sortKey = c.sortKey;
        view.descending = c.descending;
        EXPECT_EQ(selectRows(rows, view), c.want) << c.sortKey << " " << c.filters.size();
    }
}

// Every kind must give one line of JSON whose only newline ends the line. The message's escape
// sequence and trailing newline must therefore be escaped, yet parse back unchanged. Each kind is
// written under its snake-case name, such as NotFound as "not_found".
TEST(ErrorObject, IsOneLineOfJsonWithMessageAndKind) {
    const struct {
        ErrorKind kind;
        const char* name;
    } kinds[] = {{ErrorKind::Usage, "usage"},     {ErrorKind::Auth, "auth"},       {ErrorKind::NotFound, "not_found"},
                 {ErrorKind::Refused, "refused"}, {ErrorKind::Network, "network"}, {ErrorKind::Server, "server"},
                 {ErrorKind::Local, "local"}};
    for (const auto& [kind, name] : kinds) {
        const std::string text = errorObject("VPS 'a\x1b[2J' not found\n", kind);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_FALSE(hasControl(text, true, false)) << text;
        const Document object = Document::parse(text);
        EXPECT_EQ(object["error"]["kind"], name);
        EXPECT_EQ(object["error"]["message"], "VPS 'a\x1b[2J' not found\n");
    }
}

TEST(ErrorKindOfAChain, IsTheNearestNamedOne) {
    const korvel::Error cause = korvel::Error("connection refused").withKind(ErrorKind::Network);
    // Wrapping without a kind keeps the cause's kind, a kind set on the wrapper replaces it, and
    // an error with no kind anywhere reports Local.
    EXPECT_EQ(korvel::Error::wrap("failed to fetch services", cause).kind(), ErrorKind::Network);
    EXPECT_EQ(korvel::Error::wrap("x", cause).withKind(ErrorKind::Server).kind(), ErrorKind::Server);
    EXPECT_EQ(korvel::Error("plain").kind(), ErrorKind::Local);
}

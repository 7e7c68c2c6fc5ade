// `korvel service list`: VPS, containers and apps in one table.
#include <exception>
#include <future>
#include <optional>
#include <utility>

#include "api/client.hpp"
#include "api/vps.hpp"
#include "cli/commands/service/service.hpp"
#include "cli/format.hpp"
#include "cli/list_view.hpp"
#include "cli/vps_lookup.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"

namespace korvel::cli {
namespace {

// What one kind of service contributed, kept apart so the three fetches can
// run at once and still be reported one after the other.
struct KindResult {
    std::vector<std::string> debugAfterFetch;
    std::string trace;
    ServiceRows rows;
    // Set when this kind could not be listed: its rows are then missing, not
    // known to be none.
    std::optional<Error> failure;
};

using Rows = api::VPSCall<ServiceRows>;

struct Kind {
    const char* fetchingLine;
    const char* label;      // "VPS", "Containers", "Deployments" in error lines
    const char* foundNoun;  // "VPS", "containers", "deployments" in the count line
    const char* skipNoun;   // "VPS", "Containers", "Apps" in the warning of a kind left out
    // Fetches the list and reads it into rows, or says which step failed.
    Rows (*fetchRows)(api::Client& client);
};

// Each record becomes its row as soon as it is read: a long list never holds
// its text, its full records and its rows all at once.
template <typename Record>
Rows rowsFrom(api::Client& client, api::VPSCall<void> (*streamList)(api::Client&, StreamedList<Record>),
              UnifiedService (*toRow)(const Record&)) {
    ServiceRows rows;
    TRY(streamList(client, {[&rows, toRow](Record&& record) { rows.push_back(toRow(record)); }}));
    return rows;
}

Rows vpsRows(api::Client& client) {
    return rowsFrom(client, api::streamVPSList, rowFromVPS);
}
Rows containerRows(api::Client& client) {
    return rowsFrom(client, api::streamContainerList, rowFromContainer);
}
Rows deploymentRows(api::Client& client) {
    return rowsFrom(client, api::streamDeploymentList, rowFromDeployment);
}

// The fixed order of the list: all VPS, then containers, then apps.
const Kind kinds[] = {
    {"Fetching VPS list...", "VPS", "VPS", "VPS", vpsRows},
    {"Fetching containers list...", "Containers", "containers", "Containers", containerRows},
    {"Fetching deployments list...", "Deployments", "deployments", "Apps", deploymentRows},
};

// A failed or undecodable kind does not stop the list: the other kinds are
// shown, and the failure is kept for a warning.
KindResult fetchKind(const Kind& kind, api::Client client) {
    KindResult result;
    client.traceSink = [&trace = result.trace](std::string_view text) { trace.append(text); };
    auto rows = kind.fetchRows(client);
    if (!rows) {
        const bool requestFailed = rows.error().step == api::VPSCallFailure::Step::Request;
        result.debugAfterFetch.push_back(
            fmt::format("{} {} error: {}", kind.label, requestFailed ? "fetch" : "parse", rows.error().cause.text()));
        result.failure = std::move(rows.error().cause);
        return result;
    }
    result.debugAfterFetch.push_back(fmt::format("Found {} {}", rows->size(), kind.foundNoun));
    result.rows = std::move(*rows);
    return result;
}

// Each kind on a connection of its own, all at once: the list costs the
// slowest request, not the sum of the three.
std::vector<KindResult> fetchAllKinds(const api::Client& client) {
    std::vector<std::future<KindResult>> pending;
    for (const Kind& kind : kinds) {
        pending.push_back(std::async(std::launch::async, fetchKind, std::cref(kind), client.withOwnConnection()));
    }
    std::vector<KindResult> results;
    // A deque may not move without throwing, so a vector growing would copy
    // every row.
    results.reserve(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        try {
            results.push_back(pending[i].get());
        } catch (const std::exception& e) {
            KindResult failed;
            failed.debugAfterFetch.push_back(fmt::format("{} fetch error: {}", kinds[i].label, e.what()));
            failed.failure = Error(e.what());
            results.push_back(std::move(failed));
        }
    }
    return results;
}

// Writes what each kind reported as if the kinds had been fetched one after
// the other: its first debug line, its request trace, its other debug lines.
void replayReports(Console& console, const std::vector<KindResult>& results) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        console.printDebug("{}", kinds[i].fetchingLine);
        if (!results[i].trace.empty()) {
            console.flushOut();  // the trace goes to the other stream
            console.writeTrace(results[i].trace);
        }
        for (const auto& line : results[i].debugAfterFetch) console.printDebug("{}", line);
    }
}

constexpr std::string_view kListKeys[] = {"type", "id", "name", "status", "expires_at", "details"};
constexpr ListFields kListFields{kListKeys};

const OptionList<ServiceListOptions>& listOptions() {
    static const OptionList<ServiceListOptions> list = listViewOptions(&ServiceListOptions::view, kListFields);
    return list;
}

void printEmptyList(Console& console) {
    const Palette& c = console.palette();
    console.printInfo("No services found");
    console.writeOut("\nCreate your first service with:\n");
    console.outf("  {}korvel service create --name MyVM --cpu 2 --ram 1G{}\n\n", c.cyan, c.reset);
}

}  // namespace

Parsed<ServiceListOptions> parseServiceList(const Args& args) {
    ServiceListOptions options;
    const OptionScan scan = readOptions(args, listOptions(), options);
    return parsedFrom(scan, std::move(options));
}

std::vector<OptionInfo> serviceListOptionInfo() {
    return infoOf(listOptions());
}

UnifiedService rowFromVPS(const api::VPS& vps) {
    return {"vps",
            vps.id,
            displayNameOf(vps),
            vps.status,
            vps.expiresAt,
            fmt::format("{}C/{}MB/{}GB", vps.vcpu, vps.ram, vps.storage)};
}

UnifiedService rowFromContainer(const api::Container& container) {
    return {"container",       container.id,        container.name,
            container.status,  container.expiresAt, container.containerType + "/" + container.plan};
}

UnifiedService rowFromDeployment(const api::Deployment& deployment) {
    return {"app", deployment.id, deployment.name, deployment.status, deployment.expiresAt, deployment.branch};
}

const char* listStatusColor(std::string_view status, const Palette& c) {
    const std::string upper = upperASCII(status);
    if (upper == "RUNNING" || upper == "ACTIVE") return c.green;
    if (upper == "STOPPED") return c.yellow;
    if (upper == "PENDING" || upper == "CREATING") return c.cyan;
    if (upper == "ERROR" || upper == "FAILED") return c.red;
    return c.reset;
}

// Made safe first, so the byte limits hold for what is really written; the
// cut backs off to a whole character so the column never shows half of a
// multi-byte one.
std::string shortenName(std::string_view name) {
    constexpr std::size_t longest = 18, kept = 15;
    std::string shown = terminalSafe(name);
    if (shown.size() <= longest) return shown;
    return std::string(prefixAtBoundary(shown, kept)) + "...";
}

namespace {

// Text gathered into pieces of a useful size for the writer: a list of
// 100,000 services is written without ever holding all of its text.
class PieceWriter {
public:
    explicit PieceWriter(const TextWriter& write) : write_(write) { text_.reserve(2 * kPieceBytes); }

    // The text to append to; handed on once it is large enough.
    std::string& text() {
        if (text_.size() >= kPieceBytes) {
            write_(text_);
            text_.clear();
        }
        return text_;
    }

    // Hands on what is left.
    void finish() {
        if (!text_.empty()) write_(text_);
        text_.clear();
    }

private:
    static constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;
    const TextWriter& write_;
    std::string text_;
};

}  // namespace

void writeServiceListJSON(const ServiceRows& rows, const TextWriter& write) {
    if (rows.empty()) {
        write("null");
        return;
    }
    PieceWriter pieces(write);
    pieces.text() += "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string& out = pieces.text();
        auto member = [&out](std::string_view key, std::string_view value, bool last) {
            out.append("    \"").append(key).append("\": ");
            appendJSONString(out, value);
            out.append(last ? "\n" : ",\n");
        };
        const UnifiedService& row = rows[i];
        const bool details = !row.details.empty();
        out += "  {\n";
        member("type", row.type, false);
        member("id", row.id, false);
        member("name", row.name, false);
        member("status", row.status, false);
        member("expires_at", row.expiresAt, !details);
        if (details) member("details", row.details, true);
        out += i + 1 < rows.size() ? "  },\n" : "  }\n";
    }
    pieces.text() += "]";
    pieces.finish();
}

Document serviceListDocument(const ServiceRows& rows) {
    Document document = Document::array();
    for (const UnifiedService& row : rows) {
        document.push_back({{"type", row.type},
                            {"id", row.id},
                            {"name", row.name},
                            {"status", row.status},
                            {"expires_at", row.expiresAt},
                            {"details", row.details}});
    }
    return document;
}

void writeServiceTable(const ServiceRows& rows, const Palette& c, const TextWriter& write) {
    PieceWriter pieces(write);
    const std::string line = rule(75);
    fmt::format_to(std::back_inserter(pieces.text()), "\n{}Your Services{} ({} total)\n{}", c.bold, c.reset,
                   rows.size(), line);
    fmt::format_to(std::back_inserter(pieces.text()), "{} {} {} {} {}\n{}", padRight("TYPE", 10),
                   padRight("NAME", 20), padRight("STATUS", 12), padRight("EXPIRES", 15), "DETAILS", line);
    for (const auto& row : rows) {
        fmt::format_to(std::back_inserter(pieces.text()), "{} {} {}{}{} {} {}\n", padRight(row.type, 10),
                       padRight(shortenName(row.name), 20), listStatusColor(row.status, c),
                       padRight(terminalSafe(row.status), 12), c.reset, padRight(formatDate(row.expiresAt), 15),
                       terminalSafe(row.details));
    }
    pieces.text() += "\n";
    pieces.finish();
}

Status serviceList(Console& console, const ServiceListOptions& options) {
    api::Client client = TRY(clientFor(console, kServiceListNeeds));

    std::vector<KindResult> results;
    try {
        results = fetchAllKinds(client);
    } catch (const std::exception& e) {
        return fail(std::string("failed to fetch services: ") + e.what());
    }
    replayReports(console, results);

    // Nothing listed at all is a failure (an expired login, no network), not
    // an empty account. A partial list is shown, with a warning on standard
    // error for each kind left out, so piped output and --json stay clean.
    const Error* firstFailure = nullptr;
    bool anyListed = false;
    for (const KindResult& result : results) {
        if (!result.failure) {
            anyListed = true;
        } else if (firstFailure == nullptr) {
            firstFailure = &*result.failure;
        }
    }
    if (!anyListed && firstFailure != nullptr) return failWrap("failed to fetch services", *firstFailure);
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (const auto& failure = results[i].failure) {
            console.warnOnErr(std::string(kinds[i].skipNoun) + " not listed: " + failure->text());
        }
    }

    // One list, each kind's rows freed as they join it: the rows are never
    // held twice.
    ServiceRows rows;
    for (auto& result : results) {
        for (; !result.rows.empty(); result.rows.pop_front()) rows.push_back(std::move(result.rows.front()));
    }

    if (options.view.narrows()) {
        const std::vector<std::size_t> kept = selectRows(serviceListDocument(rows), options.view);
        rows = pickRows(std::move(rows), kept);
    }

    const TextWriter toOut = [&console](std::string_view text) { console.writeOut(text); };
    if (console.options.jsonOutput) {
        writeServiceListJSON(rows, toOut);
        console.writeOut("\n");
        return {};
    }
    writeList(console, [&] { return serviceListDocument(rows); }, options.view.table, [&] {
        if (rows.empty()) {
            printEmptyList(console);
        } else {
            writeServiceTable(rows, console.palette(), toOut);
        }
    });
    return {};
}

}  // namespace korvel::cli

// korvel-sandbox: a local stand-in for the Korvel service.
#include <utility>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>

#include "faults.hpp"
#include "options.hpp"
#include "router.hpp"
#include "server.hpp"
#include "service.hpp"
#include "state.hpp"
#include "tls.hpp"

namespace asio = boost::asio;
using namespace korvel;
using namespace korvel::sandbox;

namespace {

// --state wins when it is given. parseOptions refuses --seed together with --state, so the seed is
// used only when there is no file.
Result<AccountState> initialState(const Options& options) {
    if (!options.stateFile.empty()) return loadStateFile(options.stateFile);
    return seedNamed(options.seed);
}

Result<Json> readJSONFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    // Parses without throwing; invalid JSON comes back as a discarded value.
    Json value = Json::parse(text.str(), nullptr, false);
    if (value.is_discarded()) return fail(path + " is not valid JSON");
    return value;
}

// Faults from --fault come first, in the order given, followed by those of each --faults file.
// Since the first applicable fault wins, this order decides precedence. A --fault may be one
// object or an array, while a file must hold an array.
Result<std::vector<Fault>> initialFaults(const Options& options) {
    std::vector<Fault> all;
    auto append = [&](const Json& value, const std::string& origin) -> Status {
        auto faults = parseFaults(value);
        if (!faults) return failWrap(origin, faults.error());
        all.insert(all.end(), faults->begin(), faults->end());
        return {};
    };
    for (const auto& text : options.faults) {
        const Json value = Json::parse(text, nullptr, false);
        if (value.is_discarded()) return fail("--fault is not valid JSON: " + text);
        if (auto s = append(value, "--fault"); !s) return std::unexpected(s.error());
    }
    for (const auto& path : options.faultFiles) {
        auto value = readJSONFile(path);
        if (!value) return std::unexpected(value.error());
        if (!value->is_array()) return fail("--faults " + path + " must hold a JSON array");
        if (auto s = append(*value, "--faults " + path); !s) return std::unexpected(s.error());
    }
    return all;
}

Result<asio::ip::address> loopbackAddress(const std::string& text) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(text, ec);
    if (ec) return fail("--address \"" + text + "\" is not an IP address");
    if (!address.is_loopback()) return fail("--address must be a loopback address; " + text + " is not");
    return address;
}

std::string publicURL(bool tls, const asio::ip::tcp::endpoint& endpoint) {
    const std::string host = endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                                        : endpoint.address().to_string();
    return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(endpoint.port());
}

// Stops the server once standard input reaches its end. Pipes and
// terminals are watched without blocking; a file or /dev/null cannot be
// watched, but its end is already there to read.
void stopAtEndOfInput(asio::io_context& io, asio::posix::stream_descriptor& input) {
    boost::system::error_code ec;
    // A duplicate descriptor is handed over, so closing the stream descriptor leaves file
    // descriptor 0 open.
    input.assign(::dup(STDIN_FILENO), ec);
    if (ec) {
        char sink[4096];
        // Reads to the end and stops the loop before it has run, so io.run returns at once.
        while (::read(STDIN_FILENO, sink, sizeof sink) > 0) {
        }
        io.stop();
        return;
    }
    struct Watch {
        asio::posix::stream_descriptor& input;
        asio::io_context& io;
        // Shared so that every copy of the handler, one per pending read, uses the same buffer;
        // whatever is read is thrown away.
        std::shared_ptr<std::array<char, 4096>> buffer = std::make_shared<std::array<char, 4096>>();
        void operator()(const boost::system::error_code& error, std::size_t) {
            // End of input arrives as an error such as eof, and it stops the server; any other
            // read error stops it too.
            if (error) {
                io.stop();
                return;
            }
            input.async_read_some(asio::buffer(*buffer), *this);
        }
    };
    Watch watch{input, io};
    input.async_read_some(asio::buffer(*watch.buffer), watch);
}

int fatal(const std::string& text, int status) {
    std::cerr << "korvel-sandbox: " << text << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // With SIGPIPE ignored, writing to a peer that has closed fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // Exit status 2 marks bad options or bad input files; 1 marks a failure to set up TLS, the
    // scratch area or the listening socket.
    if (!options) return fatal(options.error().text() + "\nRun 'korvel-sandbox --help' for the options.", 2);
    if (options->help) {
        std::cout << helpText();
        return 0;
    }
    const auto address = loopbackAddress(options->address);
    if (!address) return fatal(address.error().text(), 2);
    auto state = initialState(*options);
    if (!state) return fatal(state.error().text(), 2);
    auto faults = initialFaults(*options);
    if (!faults) return fatal(faults.error().text(), 2);

    std::unique_ptr<asio::ssl::context> tls;
    if (!options->tlsCert.empty()) {
        auto context = makeTLSContext(options->tlsCert, options->tlsKey);
        if (!context) return fatal(context.error().text(), 1);
        tls = std::move(*context);
    }

    Service service(std::move(*state), options->token);
    service.faults.replace(std::move(*faults));
    service.webRoot = options->webRoot;
    service.execTimeout = std::chrono::seconds(options->execTimeoutSeconds);
    service.transitionTime = std::chrono::seconds(options->transitionSeconds);
    if (options->allowShell) {
        auto scratch = ScratchArea::create();
        if (!scratch) return fatal(scratch.error().text(), 1);
        service.scratch = std::move(*scratch);
        service.allowShell = true;
    }
    const Router router = buildRouter();

    // The concurrency hint of 1 matches the single thread that calls io.run.
    asio::io_context io(1);
    Server server(io, service, router, tls.get());
    // The returned endpoint carries the port actually bound, which differs from the option when
    // the option is 0.
    const auto endpoint = server.listen(*address, static_cast<unsigned short>(options->port));
    if (!endpoint) return fatal(endpoint.error().text(), 1);
    server.start();

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });
    asio::posix::stream_descriptor input(io);
    if (options->exitOnStdinEof) stopAtEndOfInput(io, input);

    // The only line written to standard output, printed after listening has succeeded. std::endl
    // flushes it, so a reader on a pipe sees it at once.
    std::cout << "korvel-sandbox listening on " << publicURL(tls != nullptr, *endpoint) << std::endl;
    io.run();
    // The shells hold descriptors of the io_context: they go first.
    service.attached.clear();
    service.resetShells();
    return 0;
}

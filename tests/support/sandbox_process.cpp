/*
 * Starts the sandbox server as a child process for one test and talks to its control routes over
 * HTTP or HTTPS. The constructor forks the server with stdin on a pipe the parent keeps, and
 * stdout on a pipe read only until the first line, which gives the server's URL. Standard error
 * goes to a log file in a private temporary directory. Each control call parses url_, opens a
 * fresh connection, sends one JSON request through Beast and shuts the socket down. The public
 * helpers turn any status other than 200 into an exception.
 */
#include <utility>

#include "sandbox_process.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "config/config.hpp"

namespace korvel::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

// Longest time the server may take to print its first line; readFirstLine returns empty after it.
constexpr auto startTimeout = std::chrono::seconds(20);
const std::string listeningPrefix = "korvel-sandbox listening on ";

struct Endpoint {
    bool tls = false;
    std::string host;
    std::string port;
};

Endpoint parseURL(const std::string& url) {
    Endpoint endpoint;
    endpoint.tls = url.starts_with("https://");
    const std::string rest = url.substr(url.find("://") + 3);
    const auto colon = rest.rfind(':');
    endpoint.host = rest.substr(0, colon);
    endpoint.port = rest.substr(colon + 1);
    if (endpoint.host.starts_with("[")) endpoint.host = endpoint.host.substr(1, endpoint.host.size() - 2);
    return endpoint;
}

// Templated on the stream, so plain TCP and TLS share one request path. Version 11 is HTTP/1.1,
// and prepare_payload sets Content-Length from the body.
template <class Stream>
http::response<http::string_body> exchange(Stream& stream, const std::string& host, const std::string& method,
                                           const std::string& target, const std::string& body) {
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, host);
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 64 MiB, raising the parser's default body limit so that large answers, such as a
    // long request log, can be read.
    parser.body_limit(64 << 20);
    http::read(stream, buffer, parser);
    return parser.release();
}

// Reads the one line the sandbox prints once it listens.
std::string readFirstLine(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    // One read may return part of the line, so reading continues until a newline has arrived.
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // An empty result on timeout, end of file or a read error makes the constructor fail with
        // the log attached.
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // Anything after the first newline is dropped; the pipe is closed by the caller right after.
    return text.substr(0, text.find('\n'));
}

bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means the child was already reaped, which also counts as exited.
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

SandboxProcess::SandboxProcess(std::vector<std::string> extraArgs) {
    ::signal(SIGPIPE, SIG_IGN);
    // The log directory lives as long as the object, so log() still works while the object is
    // alive.
    logDir_ = std::make_unique<TempDir>();
    logPath_ = logDir_->path() + "/sandbox.log";

    // Close-on-exec everywhere: a korvel process started by the test must
    // not inherit the write end of the sandbox's stdin, or the sandbox
    // would outlive the test as long as that process lives.
    int inPipe[2], outPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Truncated on open and private to the user; the server's stderr is written here.
    const int logFd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (logFd < 0) throw std::runtime_error("cannot create " + logPath_);

    // Starts and stops take no time unless a test asks for it, so their
    // results can be checked at once.
    std::vector<std::string> args{KORVEL_SANDBOX_BINARY, "--port", "0", "--exit-on-stdin-eof",
                                  "--transition-time", "0", "--token", token_};
    // Extra arguments follow the defaults, so their flags come after the defaults on the command
    // line.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // Unlike runProgram, the child uses execv and so inherits the test's environment.
    if (pid_ == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(logFd, 2);
        ::execv(args[0].c_str(), argv.data());
        // A failed execv exits with 127, which closes stdout, so readFirstLine returns empty.
        _exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(logFd);
    // The only write end of the server's stdin; closing it in stop is what triggers
    // --exit-on-stdin-eof.
    stdinFd_ = inPipe[1];

    const std::string line = readFirstLine(outPipe[0]);
    ::close(outPipe[0]);
    // A constructor that throws runs no destructor, so stop must be called here to reap the child
    // before the exception leaves.
    if (!line.starts_with(listeningPrefix)) {
        stop();
        throw std::runtime_error("korvel-sandbox did not start: " + line + "\n" + log());
    }
    url_ = line.substr(listeningPrefix.size());
}

SandboxProcess::~SandboxProcess() {
    stop();
}

void SandboxProcess::stop() {
    // Closing stdin first gives the server the chance to exit by itself.
    if (stdinFd_ >= 0) ::close(stdinFd_);
    stdinFd_ = -1;
    // After a stop, pid_ is -1, so a second call, such as the destructor's, only returns.
    if (pid_ <= 0) return;
    // Escalates in steps: 3 seconds to exit after end of file, then SIGTERM and 3 more seconds,
    // then SIGKILL and a blocking wait.
    if (!waitForExit(pid_, std::chrono::seconds(3))) {
        ::kill(pid_, SIGTERM);
        if (!waitForExit(pid_, std::chrono::seconds(3))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_ = -1;
}

SandboxProcess::Answer SandboxProcess::call(const std::string& method, const std::string& target,
                                            const std::string& body) const {
    // Every call resolves and connects anew with its own io_context; no connection is kept between
    // calls.
    const Endpoint endpoint = parseURL(url_);
    asio::io_context io;
    tcp::resolver resolver(io);
    const auto addresses = resolver.resolve(endpoint.host, endpoint.port);
    http::response<http::string_body> response;
    if (endpoint.tls) {
        // The test's own certificate is not checked: this talks only to the
        // sandbox it started, on loopback.
        asio::ssl::context context(asio::ssl::context::tls_client);
        context.set_verify_mode(asio::ssl::verify_none);
        beast::ssl_stream<beast::tcp_stream> stream(io, context);
        beast::get_lowest_layer(stream).connect(addresses);
        // A synchronous handshake throws on failure, as the connect and the HTTP read and write
        // do.
        stream.handshake(asio::ssl::stream_base::client);
        response = exchange(stream, endpoint.host, method, target, body);
        beast::error_code ignored;
        // Shutdown errors are ignored because the answer is already in hand.
        beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
    } else {
        beast::tcp_stream stream(io);
        stream.connect(addresses);
        response = exchange(stream, endpoint.host, method, target, body);
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    }
    // Any status is returned here; only the expectOK callers turn a non-200 status into an
    // exception.
    return {static_cast<int>(response.result_int()), response.body()};
}

void SandboxProcess::expectOK(const Answer& answer, const std::string& what) const {
    if (answer.status != 200) {
        // The message names the action, the status and the server's body, so a failing test shows
        // what the server said.
        throw std::runtime_error(what + " failed with " + std::to_string(answer.status) + ": " + answer.body);
    }
}

void SandboxProcess::setFaults(const nlohmann::json& faults) {
    expectOK(call("POST", "/__sandbox/faults", faults.dump()), "setting faults");
}

void SandboxProcess::clearFaults() {
    expectOK(call("DELETE", "/__sandbox/faults", ""), "clearing faults");
}

void SandboxProcess::setState(const nlohmann::json& state) {
    expectOK(call("POST", "/__sandbox/state", state.dump()), "setting the state");
}

nlohmann::json SandboxProcess::state() const {
    const Answer answer = call("GET", "/__sandbox/state", "");
    expectOK(answer, "reading the state");
    // at throws when the answer has no "data" member.
    return nlohmann::json::parse(answer.body).at("data");
}

nlohmann::json SandboxProcess::requests() const {
    const Answer answer = call("GET", "/__sandbox/requests", "");
    expectOK(answer, "reading the request log");
    return nlohmann::json::parse(answer.body);
}

void SandboxProcess::clearRequests() {
    expectOK(call("DELETE", "/__sandbox/requests", ""), "clearing the request log");
}

void SandboxProcess::control(const std::string& target, const nlohmann::json& body) {
    expectOK(call("POST", target, body.dump()), "POST " + target);
}

void SandboxProcess::writeCredentials(const std::string& home) const {
    const std::string dir = home + "/.korvel";
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    config::Credentials credentials;
    credentials.accessToken = token_;
    credentials.email = "demo@korvel.test";
    const std::string path = dir + "/credentials";
    // writeFile creates the directory if needed; the file format comes from
    // config::encodeCredentials.
    writeFile(path, config::encodeCredentials(credentials));
    ::chmod(path.c_str(), 0600);
}

// Reads the whole log afresh on each call, so it includes everything the server has written so
// far.
std::string SandboxProcess::log() const {
    return readFile(logPath_);
}

}  // namespace korvel::test

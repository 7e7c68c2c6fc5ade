// One API request cycle against a running korvel-sandbox, with a new
// connection per request and with the client's kept-alive connection, over
// HTTP and HTTPS. The sandbox is started here (KORVEL_SANDBOX names the
// binary, else the one built beside this benchmark); the HTTPS certificate
// and its CA are made with the openssl command into a temporary directory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/client.hpp"
#include "api/http_transport.hpp"

namespace {

namespace fs = std::filesystem;
constexpr const char* kToken = "bench-token-0123456789";

std::string sandboxBinary() {
    if (const char* path = std::getenv("KORVEL_SANDBOX")) return path;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "korvel-sandbox").string();
}

void runQuietly(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A certificate for 127.0.0.1 signed by a CA made for this run.
class Certificates {
public:
    Certificates() {
        char pattern[] = "/tmp/korvel-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        runQuietly("openssl req -x509 " + ec + " -days 1 -subj /CN=bench-ca -keyout " + dir_ + "/ca.key -out " +
                   dir_ + "/ca.pem -addext basicConstraints=critical,CA:TRUE");
        runQuietly("openssl req " + ec + " -subj /CN=127.0.0.1 -keyout " + dir_ + "/key.pem -out " + dir_ + "/req.csr");
        std::ofstream(dir_ + "/ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
        runQuietly("openssl x509 -req -in " + dir_ + "/req.csr -CA " + dir_ + "/ca.pem -CAkey " + dir_ +
                   "/ca.key -CAcreateserial -days 1 -out " + dir_ + "/cert.pem -extfile " + dir_ + "/ext.cnf");
    }
    ~Certificates() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// The sandbox stops when we close its standard input, even if we crash.
class Sandbox {
public:
    explicit Sandbox(std::vector<std::string> extra) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> args{sandboxBinary(), "--port", "0", "--exit-on-stdin-eof", "--token", kToken};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const auto at = line.find("http");
        if (at == std::string::npos) throw std::runtime_error("korvel-sandbox did not start: " + line);
        url_ = line.substr(at);
    }
    ~Sandbox() {
        ::close(stdin_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string url_;
};

struct Servers {
    Certificates certificates;
    Sandbox plain{{}};
    Sandbox secure{{"--tls-cert", certificates.path("cert.pem"), "--tls-key", certificates.path("key.pem")}};
    Servers() {
        ::setenv("SSL_CERT_FILE", certificates.path("ca.pem").c_str(), 1);
    }
};

Servers& servers() {
    static Servers instance;
    return instance;
}

korvel::api::Client clientFor(const std::string& url) {
    korvel::api::Client client;
    client.baseURL = url;
    client.token = kToken;
    client.transport = std::make_shared<korvel::api::HTTPTransport>();
    return client;
}

void requestOnce(benchmark::State& state, korvel::api::Client& client) {
    auto body = client.get("/auth/me");
    if (!body) {
        state.SkipWithError(body.error().text().c_str());
        return;
    }
    benchmark::DoNotOptimize(body->data());
}

// Every request on a client of its own: connect (and handshake) each time.
void BM_RequestNewConnection(benchmark::State& state, bool tls) {
    const std::string url = tls ? servers().secure.url() : servers().plain.url();
    std::size_t connections = 0;
    for (auto _ : state) {
        auto client = clientFor(url);
        requestOnce(state, client);
        connections += client.transport->connectionsOpened();
    }
    state.counters["connects_per_request"] = static_cast<double>(connections) / static_cast<double>(state.iterations());
}

// One client for all requests: the connection made by the first is reused.
void BM_RequestReusedConnection(benchmark::State& state, bool tls) {
    const std::string url = tls ? servers().secure.url() : servers().plain.url();
    auto client = clientFor(url);
    requestOnce(state, client);  // opens the connection outside the timing
    for (auto _ : state) requestOnce(state, client);
    state.counters["connects_per_request"] =
        static_cast<double>(client.transport->connectionsOpened() - 1) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_RequestNewConnection, http, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RequestReusedConnection, http, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RequestNewConnection, https, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RequestReusedConnection, https, true)->Unit(benchmark::kMicrosecond);

}  // namespace

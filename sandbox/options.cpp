/*
 * Turns command-line words into an Options value and supplies the help text. parseOptions walks
 * the words once: the three flags set booleans, and every other word must be a name that
 * takesValue knows, with its value after "=" or in the next word. applyValue then checks and
 * stores that value. After the loop, options that must go together, or must not, are checked.
 * Errors come back as Result failures with a message naming the option, and the first error ends
 * parsing.
 */
#include "options.hpp"

#include <charconv>
#include <map>

namespace korvel::sandbox {
namespace {

// from_chars must consume the whole text: "80x" stops early, an empty text or "+80" does not
// parse, and "-1" or "70000" parse but fail the range check. 0 is allowed.
Result<int> readPort(const std::string& text) {
    int port = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535) {
        return fail("--port needs a number from 0 to 65535, not \"" + text + "\"");
    }
    return port;
}

// least is the smallest accepted value: 1 for --exec-timeout and 0 for --transition-time. 3600 is
// the upper bound for both. The same whole-text rule as readPort applies, so "30s" is refused.
Result<int> readSeconds(const std::string& name, const std::string& text, int least) {
    int seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc{} || end != text.data() + text.size() || seconds < least || seconds > 3600) {
        return fail(name + " needs a number of seconds from " + std::to_string(least) + " to 3600, not \"" + text +
                    "\"");
    }
    return seconds;
}

// Called only for names that takesValue accepted. A name given twice keeps its last value, except
// --fault and --faults, which collect every value in order.
Status applyValue(Options& options, const std::string& name, const std::string& value) {
    if (name == "--exec-timeout") {
        auto seconds = readSeconds(name, value, 1);
        if (!seconds) return std::unexpected(seconds.error());
        options.execTimeoutSeconds = *seconds;
    } else if (name == "--transition-time") {
        auto seconds = readSeconds(name, value, 0);
        if (!seconds) return std::unexpected(seconds.error());
        options.transitionSeconds = *seconds;
    } else if (name == "--port") {
        // Kept as an int; main casts it to unsigned short, and the 0..65535 check makes that cast
        // lossless.
        auto port = readPort(value);
        if (!port) return std::unexpected(port.error());
        options.port = *port;
    } else if (name == "--address") {
        // Stored as text; main checks that it is a loopback IP address.
        options.address = value;
    } else if (name == "--tls-cert") {
        options.tlsCert = value;
    } else if (name == "--tls-key") {
        options.tlsKey = value;
    } else if (name == "--token") {
        options.token = value;
    } else if (name == "--seed") {
        options.seed = value;
        // Recorded separately so that parseOptions can refuse --seed with --state even when the
        // seed given equals the one Options starts with.
        options.seedGiven = true;
    } else if (name == "--state") {
        options.stateFile = value;
    } else if (name == "--fault") {
        // Kept as raw text. main parses it as JSON, so an invalid fault is reported only after all
        // options have been read.
        options.faults.push_back(value);
    } else if (name == "--faults") {
        // Only the file name is kept. main reads the file later, so a missing file is reported
        // after parsing has succeeded.
        options.faultFiles.push_back(value);
    } else if (name == "--web-root") {
        // Kept as given; nothing here checks that the directory exists.
        options.webRoot = value;
    }
    return {};
}

// The list of options that take a value. It must match the branches of applyValue: a name listed
// here but not there is accepted and silently ignored, and one missing here is refused as unknown.
bool takesValue(const std::string& name) {
    static const char* const names[] = {"--port",  "--address", "--tls-cert", "--tls-key", "--token",
                                        "--seed", "--state",   "--fault",    "--faults", "--web-root",
                                        "--exec-timeout", "--transition-time"};
    // The whole name must match, so a prefix such as "--po" is not accepted.
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
}

}  // namespace

Result<Options> parseOptions(const std::vector<std::string>& args) {
    // Starts from the values Options holds, which each option given then overwrites.
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --help does not stop parsing: later words are still read, and an error in them is still
        // reported.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        // These three flags take no value and may appear anywhere, any number of times.
        if (arg == "--exit-on-stdin-eof") {
            options.exitOnStdinEof = true;
            continue;
        }
        if (arg == "--allow-shell") {
            options.allowShell = true;
            continue;
        }
        // For "--port=9000" the name is "--port". A flag written with "=", such as "--help=1", is
        // not a value-taking name and is refused as unknown.
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (!takesValue(name)) return fail("unknown option \"" + arg + "\"");
        std::string value;
        // An empty value after "=" is passed on as it is, leaving applyValue to accept or refuse
        // it.
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like, so "--token --help" sets the token to
            // "--help".
            value = args[++i];
        } else {
            // A value-taking name given as the last word has nothing to read.
            return fail(name + " needs a value");
        }
        if (auto s = applyValue(options, name, value); !s) return std::unexpected(s.error());
    }
    // Both TLS files or neither, since main builds a TLS context only from the pair.
    if (options.tlsCert.empty() != options.tlsKey.empty()) return fail("--tls-cert and --tls-key go together");
    // --state and --seed both name the initial account, so only one of them may be given.
    if (options.seedGiven && !options.stateFile.empty()) return fail("use either --seed or --state, not both");
    return options;
}

// Printed by main for --help or -h. The defaults and limits it names are plain text, not read from
// Options or from the checks above, so a change to either needs a matching change here.
const char* helpText() {
    // A raw string literal, so the quotes and backslashes in the examples appear exactly as typed;
    // it ends at the closing parenthesis and quote on their own line.
    return R"(korvel-sandbox - a local stand-in for the Korvel service, for trying and testing korvel

USAGE:
    korvel-sandbox [options]

It serves the REST API that korvel talks to (device login, account, VPS,
containers, apps, orders, upgrades, extensions, credits, top-ups, custom
domains, exec) and the terminal WebSocket, from an account kept in memory.
Nothing leaves the machine: it listens on a loopback address only, and
invoices point at addresses that do not exist. All changes are lost when it
stops.

OPTIONS:
    --port N               Port to listen on (default 8080; 0 picks a free one)
    --address ADDR         Loopback address to listen on (default 127.0.0.1);
                           any non-loopback address is refused
    --tls-cert FILE        Serve HTTPS with this PEM certificate (chain)...
    --tls-key FILE         ...and this PEM private key; both or neither. The
                           port then also takes CONNECT, as an HTTPS proxy
                           does, and tunnels to itself whatever host is named
    --token TOKEN          A bearer token accepted from the start. Without it
                           only tokens handed out by the device login work
    --seed demo|team|empty Initial account (default demo): demo@korvel.test
                           with Rp 250.000 of credits, five VPS in assorted
                           states, a container, two apps, custom domains and a
                           credit history; "team" is a second account,
                           team@korvel.test with one VPS, for trying two
                           profiles side by side (run a sandbox per account,
                           on two ports); "empty" has nothing at all
    --state FILE           Initial account from a JSON file instead of a seed
    --fault JSON           A fault active from the start (repeatable)
    --faults FILE          A JSON array of faults active from the start
    --web-root DIR         Also be the web host: GET /cli/NAME answers with the
                           file DIR/NAME (the version manifest version.json,
                           the executables and their .sha256 and .sha256.sig
                           files for "korvel update"); faults apply to them too
    --allow-shell          Let exec and terminal sessions (korvel exec, shell,
                           console) run a real /bin/sh on this machine, as
                           the user running the sandbox; without it they are
                           refused. See SHELLS below
    --exec-timeout N       Seconds an exec command may run (default 30)
    --transition-time N    Seconds a start, stop or upgrade takes (default 3):
                           the VPS is STARTING, STOPPING or UPGRADING that long
    --exit-on-stdin-eof    Stop when standard input closes (for test harnesses,
                           so no sandbox outlives the process that started it)
    -h, --help             This text

OUTPUT:
    Standard output gets exactly one line once it listens:
        korvel-sandbox listening on http://127.0.0.1:PORT
    Standard error gets one line per request: method, target, status, time.
    Tokens are never written; a token in a query shows as [VALID] or [TOKEN].
    It stops on Ctrl-C (SIGINT) or SIGTERM.

LOGGING IN:
    POST /cli/auth/init hands out a device code; the first poll of
    /cli/auth/poll after it is approved and returns a fresh access token,
    accepted from then on. So "korvel auth" completes after one 15-second wait.

SHELLS (only with --allow-shell):
    Each running VPS gets a home directory under a fresh scratch directory
    in $TMPDIR (or /tmp), removed when the sandbox stops. Commands run there
    as the sandbox's own user, with the same rights: only start it so on a
    machine and account where that is fine.
    POST /vps/session/exec runs each command in one persistent /bin/sh per
    VPS, so "export" and "cd" carry over to the next call. A command that
    runs past --exec-timeout is killed with its shell (the next call starts
    a fresh one) and answered with exit code 124. A command that does not
    parse is answered with the shell's complaint and exit code 2.
    GET /vps/terminal?uuid=ID&token=TOKEN&mode=shell|console upgrades to a
    WebSocket and relays a /bin/sh in a pseudo-terminal. Shell mode keeps
    its shell for the next connection, as the service keeps its tmux
    session (a new connection pushes off the one attached); typing "exit"
    ends it. Console mode asks for a login name first and ends with the
    connection. {"type":"resize","cols":C,"rows":R} resizes the terminal;
    any other message is typed into it. The exec shell and the terminal
    shell of a VPS are separate processes and do not share variables.

FAULTS:
    A fault is a JSON object matching requests by "path" (without the query)
    and "method" ("*" or absent: any method), with one or more actions:
        "status": N, "body": "raw text"   answer that instead (endpoint not run)
        "delay_ms": N                     wait N ms before answering
        "drop": true                      close the connection without answering
        "truncate": true                  announce the full body, send half, close
        "body_size": N                    answer 200 with an N-byte, never-ending body
    and optionally how often:
        "times": N                        only the next N matching requests
        "after": N                        only once N matching requests passed
    At run time: POST /__sandbox/faults with a JSON array replaces them,
    DELETE /__sandbox/faults clears them.

STATE AND REQUEST LOG (no token needed):
    GET  /__sandbox/state        the account as JSON (the --state format)
    POST /__sandbox/state        replace it
    GET  /__sandbox/requests     requests received so far, credentials masked
    DELETE /__sandbox/requests   forget them
    POST /__sandbox/provision    every VPS still CREATING, STARTING, STOPPING
                                 or UPGRADING is where it was going now
                                 (otherwise a new order runs after 5 seconds)
    POST /__sandbox/timing {"transition_ms": N, "provisioning_ms": M}
                                 how long starts, stops and upgrades (N) and new
                                 orders (M) take from now on; either may be
                                 left out, 0 makes the change at once
    POST /__sandbox/outcome {"name": NAME, "ends_in": "ERROR"|"FAILED"|"vanish"}
                                 the next change of state of the VPS of that
                                 name or display name (start, stop, upgrade,
                                 creation) ends in that state instead, or with
                                 the VPS gone from the list; replacing the
                                 state forgets it

CUSTOM DOMAINS (no token needed):
    "korvel domain enable" only gets an invoice; the add-on is switched on
    once it is paid. Verifying a pending domain makes it active, as if its
    DNS records had been created.
    POST /__sandbox/addon/pay {"invoice_id": "INV-..."}
                                 pay an add-on invoice: enables the add-on
    POST /__sandbox/domains/status {"domain": D, "status": S}
                                 set a domain's status (pending, active,
                                 failed, ...); optional "ssl_status" (else the
                                 status) and "dns_ready": false, which keeps a
                                 pending domain pending when it is verified

EXAMPLES:
    # The demo account on port 8080, then point korvel at it:
    korvel-sandbox
    KORVEL_API_URL=http://127.0.0.1:8080 korvel auth

    # Skip the login: accept a fixed token
    korvel-sandbox --token dev-token

    # Real shells for korvel exec, shell and console
    korvel-sandbox --token dev-token --allow-shell

    # HTTPS with a throw-away certificate
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout key.pem -out cert.pem
    korvel-sandbox --tls-cert cert.pem --tls-key key.pem

    # Make the login wait: two pending answers, then the normal approval
    korvel-sandbox --fault '{"path":"/cli/auth/poll","times":2,"body":"{\"success\":false,\"error\":\"authorization_pending\"}"}'

    # A slow, then failing, VPS list
    korvel-sandbox --fault '{"path":"/vps/list","delay_ms":3000,"status":500,"body":"{\"success\":false,\"error\":\"database down\"}"}'

    # An empty account, and faults changed while it runs
    korvel-sandbox --seed empty --port 9000
    curl -X POST localhost:9000/__sandbox/faults -d '[{"path":"/credits/balance","drop":true}]'
)";
}

}  // namespace korvel::sandbox

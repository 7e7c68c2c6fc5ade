/*
 * Checks the help pages the binary prints, byte for byte. Each expected page is built from the
 * same colour pieces, title and heading, and helpByTopic maps every topic word, aliases included,
 * to its page. The plain TEST cases run the binary with no service at all: one case compares each
 * topic, others cover other spellings of help, extra words, layout rules every page keeps, and the
 * comment columns found by columnOf. The HelpAmongTheWords suite then runs against a sandbox,
 * where a help flag inside a command that changes something must print the page and send nothing,
 * while reading commands still run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ansi.hpp"
#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

using korvel::test::runKorvel;

namespace {

using namespace korvel::test::ansi;

// The first line of every page: the command in cyan, reset, then " - " and the summary. For
// example, title("korvel stop", "Stop a VM") gives kCyan + "korvel stop" + kReset + " - Stop a
// VM\n".
std::string title(const std::string& command, const std::string& summary) {
    return kCyan + command + kReset + " - " + summary + "\n";
}

// A section name in yellow, closed by kReset on the same line, as
// TextsEndCleanlyAndCloseEveryColour requires.
std::string heading(const std::string& name) { return kYellow + name + kReset + "\n"; }

// Each page is the title, a blank line, then sections that each end in a blank line before the
// next heading. The last section has no blank after it, so the page ends in exactly one newline.
std::string authHelp() {
    return title("korvel auth", "Authenticate with Korvel") + "\n" +
           heading("USAGE:") +
           "    korvel auth              Start authentication flow\n"
           "    korvel auth --with-token Store a token read from standard input\n"
           "    korvel auth status       Check current auth status\n"
           "    korvel auth logout       Clear stored credentials\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Authenticates the CLI with your Korvel account using Device\n"
           "    Authorization Grant flow. You'll be given a URL and code to\n"
           "    enter in your browser.\n"
           "\n"
           "    Credentials are stored in ~/.korvel/credentials\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel auth              # Start authentication\n"
           "    korvel auth status       # Check if logged in\n"
           "    korvel auth logout       # Log out\n";
}

// One text serves both "credit" and "credits" in helpByTopic, and is also the page a help flag
// inside "credit add" or "credits 100" must print.
std::string creditHelp() {
    return title("korvel credit", "Manage credits/wallet") + "\n" +
           heading("USAGE:") +
           "    korvel credit            Show current balance\n"
           "    korvel credit history    Show recent transactions\n"
           "    korvel credit add <N>    Top up N thousand IDR (e.g., 50 = 50K)\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Manage your Korvel credits balance. Credits can be used to pay\n"
           "    for VPS, containers, and app hosting services.\n"
           "\n" +
           heading("HISTORY OPTIONS:") +
           "    --page <n>               Which page of the history (default: 1)\n"
           "    --limit <n>              Transactions per page, at most 100 (default: 25)\n"
           "    --filter <key=value>     Only rows whose field matches (exact or shell pattern); repeatable\n"
           "    --sort <key>             Order the rows by a field; -key for descending\n"
           "    --columns <a,b,c>        Show these fields, in this order (table, wide, tsv)\n"
           "    --no-header              Leave out the header line (table, wide, tsv)\n"
           "\n" +
           heading("ADD OPTIONS:") +
           "    --dry-run                Show what would be sent, and send nothing\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel credit            # Check balance\n"
           "    korvel credit history    # View last 25 transactions\n"
           "    korvel credit add 100    # Top up 100K IDR\n"
           "    korvel credit add 500    # Top up 500K IDR\n"
           "\n" +
           heading("NOTE:") +
           "    Minimum topup is 50K IDR. Credits expire 12 months after topup.\n";
}

// Also the expected output of "help service list", since words after the topic are ignored. The
// last line mixes plain text with one cyan span closed on that same line.
std::string serviceHelp() {
    return title("korvel service", "Manage services") + "\n" +
           heading("USAGE:") +
           "    korvel service list                    List all services\n"
           "    korvel service info <name>             Show service details\n"
           "    korvel service create [options]        Create new VPS\n"
           "    korvel service upgrade <name> [opts]   Upgrade VPS specs\n"
           "    korvel service extend <name> [opts]    Extend subscription\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Manage your VPS instances, containers, and app deployments.\n"
           "\n" +
           heading("SUBCOMMANDS:") +
           "    list      List all your services (VPS, containers, apps)\n"
           "    info      Show detailed information about a service\n"
           "    create    Create a new VPS instance\n"
           "    upgrade   Upgrade VPS CPU/RAM/storage/bandwidth\n"
           "    extend    Extend VPS subscription period\n"
           "\n" +
           heading("LIST OPTIONS:") +
           "    --filter <key=value>     Only rows whose field matches (exact or shell pattern); repeatable\n"
           "    --sort <key>             Order the rows by a field; -key for descending\n"
           "    --columns <a,b,c>        Show these fields, in this order (table, wide, tsv)\n"
           "    --no-header              Leave out the header line (table, wide, tsv)\n"
           "\n" +
           heading("EXAMPLES:") +
           "    # List all services\n"
           "    korvel service list\n"
           "\n"
           "    # Show details of a specific VM\n"
           "    korvel service info MyVM\n"
           "\n"
           "    # Create a VPS with custom specs\n"
           "    korvel service create --name WebServer --cpu 2 --ram 2G --storage 20G\n"
           "\n"
           "    # Upgrade VPS specs\n"
           "    korvel service upgrade MyVM --cpu 4 --ram 4G\n"
           "\n"
           "    # Extend subscription by 3 months\n"
           "    korvel service extend MyVM --months 3\n"
           "\n"
           "Run '" + kCyan + "korvel service <command> --help" + kReset + "' for command-specific options.\n";
}

// Its "#" comments in EXAMPLES, PERSISTENCE and RELATED all start in one column, which
// CommentsAlignWithTheirDescriptions checks through columnOf.
std::string shellHelp() {
    return title("korvel shell", "Open persistent shell to VM") + "\n" +
           heading("USAGE:") +
           "    korvel shell <vm-name>\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Opens an interactive shell session to the specified VM using a\n"
           "    persistent tmux session. If you disconnect (network drop, Ctrl+C),\n"
           "    the session keeps running and you can reconnect later.\n"
           "\n"
           "    Session state (running processes, environment variables, current\n"
           "    directory) persists across disconnects.\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel shell MyVM              # Connect to VM named MyVM\n"
           "    korvel shell WebServer         # Connect to VM named WebServer\n"
           "\n" +
           heading("PERSISTENCE:") +
           "    # Session persists across disconnects\n"
           "    korvel shell myvm\n"
           "    export FOO=bar\n"
           "    # Disconnect (Ctrl+C or network drop)\n"
           "\n"
           "    korvel shell myvm              # Reconnects to same session\n"
           "    echo $FOO                      # Outputs \"bar\" - state preserved!\n"
           "\n" +
           heading("DISCONNECT:") +
           "    Press Enter, then type ~. (tilde followed by period) to disconnect.\n"
           "    Or press Ctrl+C.\n"
           "    Note: 'exit' will end the tmux session (not just disconnect).\n"
           "\n" +
           heading("RELATED:") +
           "    korvel exec <name> \"cmd\"       # Execute command without interactive shell\n"
           "\n" +
           heading("NOTE:") +
           "    - The VM must be in RUNNING state to connect\n"
           "    - Use 'korvel start <name>' if the VM is stopped\n"
           "    - VM names are case-sensitive\n"
           "    - tmux is auto-installed if missing on first connect\n";
}

// The same DISCONNECT and NOTE headings as the shell page, with shorter contents.
std::string consoleHelp() {
    return title("korvel console", "Open console to VM") + "\n" +
           heading("USAGE:") +
           "    korvel console <vm-name>\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Opens a console session to the specified VM.\n"
           "    Similar to shell but connects to the VM's virtual console directly.\n"
           "    Useful when shell access is not available.\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel console MyVM            # Connect to VM named MyVM\n"
           "    korvel console WebServer       # Connect to VM named WebServer\n"
           "\n" +
           heading("DISCONNECT:") +
           "    Press Enter, then type ~. (tilde followed by period) to disconnect.\n"
           "\n" +
           heading("NOTE:") +
           "    - The VM must be in RUNNING state to connect\n"
           "    - Use 'korvel start <name>' if the VM is stopped\n"
           "    - VM names are case-sensitive\n";
}

// The exec suite compares this same text with what "help exec" prints, and expects it on standard
// output when exec is given no command.
std::string execHelp() {
    return title("korvel exec", "Execute command in VPS session") + "\n" +
           heading("USAGE:") +
           "    korvel exec <vm-name> \"command\"\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Executes a command in the VPS's persistent tmux session and returns\n"
           "    its output. Session state (environment variables, current directory)\n"
           "    persists between exec calls and shell connections.\n"
           "\n" +
           heading("ARGUMENTS:") +
           "    <vm-name>     Name of the VPS to execute the command on\n"
           "    \"command\"     Command to execute (quoted if contains spaces)\n"
           "\n" +
           heading("OPTIONS:") +
           "    --json        Output in JSON format for automation\n"
           "    --            Right after <vm-name>: the rest goes to the VPS as typed\n"
           "\n" +
           heading("EXAMPLES:") +
           "    # Simple command\n"
           "    korvel exec MyVM \"whoami\"\n"
           "\n"
           "    # Set an environment variable (persists in the session)\n"
           "    korvel exec MyVM \"export PATH=\\$PATH:/opt/bin\"\n"
           "\n"
           "    # Change directory and run a command\n"
           "    korvel exec MyVM \"cd /app && npm install\"\n"
           "\n"
           "    # JSON output for scripting\n"
           "    korvel exec MyVM \"ls -la\" --json\n"
           "\n"
           "    # Several commands in one call\n"
           "    korvel exec MyVM \"cd /var/log && tail -n 5 syslog\"\n"
           "\n" +
           heading("SESSION PERSISTENCE:") +
           "    Commands execute in a persistent tmux session named 'korvel_shell'.\n"
           "    This means:\n"
           "    - Environment variables set with 'export' persist\n"
           "    - Directory changes with 'cd' persist\n"
           "    - Session survives disconnects from 'korvel shell'\n"
           "\n"
           "    To reset the session, use: korvel exec MyVM \"tmux kill-session -t korvel_shell\"\n"
           "\n" +
           heading("NOTE:") +
           "    - The VPS must be in RUNNING state\n"
           "    - Commands have a 30-second timeout\n"
           "    - Use 'korvel shell' for interactive sessions\n";
}

// Its OPTIONS lines put the description of --wait and of --timeout in one column.
std::string startHelp() {
    return title("korvel start", "Start a VM") + "\n" +
           heading("USAGE:") +
           "    korvel start <vm-name>\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Starts a stopped VM instance. The VM will boot and become available\n"
           "    for shell/console access.\n"
           "\n" +
           heading("OPTIONS:") +
           "    --wait                   Wait until the VPS is RUNNING\n"
           "    --timeout <duration>     Stop waiting after this long, e.g., 90s, 2m (default: 5m)\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel start MyVM              # Start VM named MyVM\n"
           "    korvel start WebServer         # Start VM named WebServer\n"
           "\n" +
           heading("NOTE:") +
           "    - VM names are case-sensitive\n"
           "    - Use 'korvel service list' to see available VMs\n"
           "    - After starting, use 'korvel shell <name>' to connect\n";
}

// A help flag after "stop web-prod", even after --wait and before another word, must print exactly
// this and stop nothing.
std::string stopHelp() {
    return title("korvel stop", "Stop a VM") + "\n" +
           heading("USAGE:") +
           "    korvel stop <vm-name>\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Stops a running VM instance. The VM will shut down gracefully.\n"
           "    All data is preserved and you can restart it later.\n"
           "\n" +
           heading("OPTIONS:") +
           "    --wait                   Wait until the VPS is STOPPED\n"
           "    --timeout <duration>     Stop waiting after this long, e.g., 90s, 2m (default: 5m)\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel stop MyVM               # Stop VM named MyVM\n"
           "    korvel stop WebServer          # Stop VM named WebServer\n"
           "\n" +
           heading("NOTE:") +
           "    - VM names are case-sensitive\n"
           "    - Use 'korvel service list' to see running VMs\n"
           "    - Stopped VMs still incur charges (use 'korvel delete' to remove)\n";
}

// Shown in place of deleting when -h or --help follows the name, even after --yes.
std::string deleteHelp() {
    return title("korvel delete", "Delete a VM") + "\n" +
           heading("USAGE:") +
           "    korvel delete <vm-name>\n"
           "    korvel delete <vm-name> --yes\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Permanently deletes a VM and all its data. This action cannot be undone.\n"
           "    Requires confirmation unless --yes flag is provided.\n"
           "\n" +
           heading("OPTIONS:") +
           "    --yes, -y    Skip confirmation prompt\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel delete MyVM             # Will prompt for confirmation\n"
           "    korvel delete MyVM --yes       # Skip confirmation\n"
           "    korvel delete WebServer -y     # Short form, skip confirmation\n"
           "\n" +
           heading("WARNING:") +
           "    This will permanently delete:\n"
           "    - All data stored on the VM\n"
           "    - All custom domain configurations\n"
           "    - Any associated backups\n";
}

// The "Enable" in the first USAGE line and the "#" of the EXAMPLES lines share one column, which
// the alignment test measures. The page also serves "domains" and every domain subcommand given a
// help flag.
std::string domainHelp() {
    return title("korvel domain", "Manage custom domains") + "\n" +
           heading("USAGE:") +
           "    korvel domain enable <vps-name>           Enable custom domain (+10K/month)\n"
           "    korvel domain list <vps-name>             List custom domains\n"
           "    korvel domain add <vps-name> <domain>     Add a custom domain\n"
           "    korvel domain verify <domain>             Verify domain DNS configuration\n"
           "    korvel domain remove <domain>             Remove a custom domain\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Manage custom domains for your VPS. First enable the custom domain\n"
           "    addon, then add and verify your domains.\n"
           "\n" +
           heading("ENABLE OPTIONS:") +
           "    --dry-run                Show what would be sent, and send nothing\n"
           "\n" +
           heading("LIST OPTIONS:") +
           "    --filter <key=value>     Only rows whose field matches (exact or shell pattern); repeatable\n"
           "    --sort <key>             Order the rows by a field; -key for descending\n"
           "    --columns <a,b,c>        Show these fields, in this order (table, wide, tsv)\n"
           "    --no-header              Leave out the header line (table, wide, tsv)\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel domain enable MyVM                 # Enable custom domain feature\n"
           "    korvel domain add MyVM app.example.com    # Add a domain\n"
           "    korvel domain verify app.example.com      # Verify DNS is configured\n"
           "    korvel domain list MyVM                   # List all domains\n"
           "    korvel domain remove app.example.com      # Remove a domain\n"
           "\n" +
           heading("WORKFLOW:") +
           "    1. Enable custom domain: korvel domain enable <vps>\n"
           "    2. Pay the invoice\n"
           "    3. Add your domain: korvel domain add <vps> <domain>\n"
           "    4. Configure DNS records as shown\n"
           "    5. Verify: korvel domain verify <domain>\n";
}

// Asked for only as help, so no run of the update itself happens in these tests.
std::string updateHelp() {
    return title("korvel update", "Update CLI to latest version") + "\n" +
           heading("USAGE:") +
           "    korvel update\n"
           "\n" +
           heading("DESCRIPTION:") +
           "    Downloads and installs the latest version of Korvel CLI.\n"
           "    On Linux/macOS, may require sudo if installed in /usr/local/bin.\n"
           "\n" +
           heading("OPTIONS:") +
           "    --allow-downgrade   Also install a published version older than this one\n"
           "\n" +
           heading("EXAMPLES:") +
           "    korvel update              # Update to latest version\n"
           "    sudo korvel update         # Update with elevated permissions\n"
           "\n" +
           heading("NOTE:") +
           "    Current binary will be replaced in-place.\n"
           "    Your credentials and config are preserved.\n";
}

// A function-local static, so the pages are built once, on first use. Loops over it visit topics
// in key order. The aliases credits, services and domains hold the same text as their singular
// forms.
const std::map<std::string, std::string>& helpByTopic() {
    static const std::map<std::string, std::string> table{
        {"auth", authHelp()},       {"credit", creditHelp()},     {"credits", creditHelp()},
        {"service", serviceHelp()}, {"services", serviceHelp()},  {"shell", shellHelp()},
        {"console", consoleHelp()}, {"exec", execHelp()},         {"start", startHelp()},
        {"stop", stopHelp()},       {"delete", deleteHelp()},     {"domain", domainHelp()},
        {"domains", domainHelp()},  {"update", updateHelp()},
    };
    // Returned by reference, so at() in HelpAmongTheWords reads the shared table; every topic
    // named in its cases is a key here.
    return table;
}

// Column of the first occurrence of `marker` in the line that starts with `prefix`.
std::size_t columnOf(const std::string& text, const std::string& prefix, const std::string& marker) {
    // Reads the text line by line. A line that does not end in a newline is still seen by getline.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // rfind(prefix, 0) == 0 holds only when the line starts with prefix. The marker is
        // searched from the end of the prefix on, so a marker inside the prefix is not counted.
        // For example, for "    korvel domain enable <vps-name>" the search for "Enable" starts
        // after "<vps-name>" and finds the description.
        if (line.rfind(prefix, 0) == 0) return line.find(marker, prefix.size());
    }
    // npos when no line starts with prefix. A matching line without the marker also yields npos,
    // from find.
    return std::string::npos;
}

}  // namespace

// Every key, aliases included, is given to "help" and must print its page exactly, with status 0
// and nothing on standard error.
TEST(Help, EveryTopicPrintsItsTextExactly) {
    for (const auto& [topic, expected] : helpByTopic()) {
        const auto r = runKorvel({"help", topic});
        EXPECT_EQ(r.status, 0) << topic;
        EXPECT_EQ(r.out, expected) << topic;
        EXPECT_EQ(r.err, "") << topic;
    }
}

// Help flags before the topic, --json before "help", and -q and -y around the topic all give the
// page of "help auth". Failures are labelled with the first word.
TEST(Help, DashHAndGlobalOptionsGiveTheSameText) {
    const auto viaHelp = runKorvel({"help", "auth"});
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-h", "auth"}, {"--help", "auth"}, {"--json", "help", "auth"}, {"help", "-q", "auth", "-y"}}) {
        const auto r = runKorvel(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, viaHelp.out) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
}

// "list" after the topic does not narrow the page: the whole service page is printed.
TEST(Help, ArgumentsAfterTheTopicAreIgnored) {
    const auto r = runKorvel({"help", "service", "list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, serviceHelp());
    EXPECT_EQ(r.err, "");
}

// The layout rules every help text shares: one trailing newline, no blank
// at a line end, and every colour switched back off on the same line.
TEST(Help, TextsEndCleanlyAndCloseEveryColour) {
    // Only the page is checked here, so the topic's text from the map is not used.
    for (const auto& [topic, _] : helpByTopic()) {
        const std::string out = runKorvel({"help", topic}).out;
        // At least two bytes are needed so that out[out.size() - 2] below is in range.
        ASSERT_GE(out.size(), 2u) << topic;
        EXPECT_EQ(out.back(), '\n') << topic;
        // A newline before the final one would mean the page ends in a blank line.
        EXPECT_NE(out[out.size() - 2], '\n') << topic;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(line.empty() || line.back() != ' ') << topic << ": " << line;
            // Each colour code and each reset starts with one escape byte, so a line that opens
            // colours and closes them all holds an even count.
            const auto colours = std::count(line.begin(), line.end(), '\033');
            EXPECT_EQ(colours % 2, 0) << topic << ": " << line;
            if (colours > 0) {
                // An even count could also be two colours with no reset, so the line must also
                // contain kReset.
                EXPECT_TRUE(line.find(kReset) != std::string::npos) << topic << ": " << line;
            }
        }
    }
}

// Descriptions and comments line up in one column within each text.
TEST(Help, CommentsAlignWithTheirDescriptions) {
    // The domain page sets the column by where "Enable" starts in the first USAGE line.
    const std::string domain = runKorvel({"help", "domain"}).out;
    // The prefix runs past "<vps-name>", so the search finds the description rather than any
    // earlier word.
    const auto column = columnOf(domain, "    korvel domain enable <vps-name>", "Enable");
    EXPECT_EQ(columnOf(domain, "    korvel domain add MyVM", "#"), column);
    EXPECT_EQ(columnOf(domain, "    korvel domain remove app", "#"), column);

    const std::string shell = runKorvel({"help", "shell"}).out;
    // The first line starting with "    korvel shell MyVM" is the first EXAMPLES line, since the
    // USAGE line continues with "<vm-name>".
    const auto shellColumn = columnOf(shell, "    korvel shell MyVM", "#");
    // "    korvel shell myvm " ends in a blank so it skips the bare "korvel shell myvm" line,
    // which has no comment, and picks the reconnect line. Each const char* is copied into a
    // std::string by the loop variable.
    for (const std::string prefix : {"    korvel shell WebServer", "    korvel shell myvm ", "    echo $FOO",
                                     "    korvel exec <name>"}) {
        EXPECT_EQ(columnOf(shell, prefix, "#"), shellColumn) << prefix;
    }
}

// A help flag among the words of a command that changes something: the help
// page, against a live service that must hear nothing and change nothing.
class HelpAmongTheWords : public korvel::test::SandboxSuite<HelpAmongTheWords> {
protected:
    // The demo account is taken once for the whole suite, right after the sandbox starts, before
    // any test can change it.
    static void SetUpTestSuite() {
        startSandbox();
        demo_ = sandbox_->state();
    }

    // Each test starts from that account and a fresh login, so a change left by one test does not
    // move the state another compares.
    void SetUp() override {
        sandbox_->setState(demo_);
        logIn();
    }

    // Any question asked would be answered yes.
    korvel::test::RunResult korvel(const std::vector<std::string>& args) const {
        // The "y\n" on standard input means that if a help flag failed to stop the command, any
        // question would be answered and the change would go ahead. The state and request checks
        // would then catch it.
        return SandboxSuite::korvel(args, "y\n");
    }

    // The account as the sandbox starts it. SetUp writes it back before every test.
    static inline nlohmann::json demo_;
};

TEST_F(HelpAmongTheWords, ShowsTheHelpAndNothingIsSentOrChanged) {
    // Taken after SetUp's restore, so the final comparison covers only what these runs change.
    const nlohmann::json before = sandbox_->state();
    // Read before the runs so that "auth logout -h" can be shown to leave the stored login in
    // place.
    const std::string credentials = home_.path() + "/.korvel/credentials";
    const std::string storedLogin = korvel::test::readFile(credentials);
    // Each command line with the topic whose page it must print. The help flag stands in several
    // places: last, before more words, after -y or --yes, and right after the subcommand.
    const struct {
        std::vector<std::string> args;
        std::string topic;
    } cases[] = {
        {{"start", "db-staging", "-h"}, "start"},
        {{"stop", "web-prod", "--help"}, "stop"},
        {{"stop", "web-prod", "--wait", "-h", "extra"}, "stop"},
        {{"delete", "web-prod", "-h"}, "delete"},
        {{"delete", "web-prod", "--yes", "--help"}, "delete"},
        // Subcommands without a page of their own show their group's.
        {{"auth", "logout", "-h"}, "auth"},
        {{"auth", "logout", "now", "--help"}, "auth"},
        {{"credit", "add", "100", "-h"}, "credit"},
        {{"credit", "add", "--help"}, "credit"},
        {{"credits", "100", "-h"}, "credit"},
        {{"domain", "enable", "db-staging", "-y", "-h"}, "domain"},
        {{"domain", "add", "web-prod", "new.example.com", "--help"}, "domain"},
        {{"domain", "verify", "www.shop.example.com", "-h"}, "domain"},
        {{"domain", "remove", "shop.example.com", "-y", "-h"}, "domain"},
        {{"domains", "rm", "-h", "shop.example.com"}, "domain"},
        {{"exec", "--help", "web-prod", "touch", "x"}, "exec"},
    };
    for (const auto& c : cases) {
        // The whole argument list serves as the failure label, since the help flag stands at a
        // different place in each case.
        const std::string label = ::testing::PrintToString(c.args);
        // The log is cleared per case, so an empty log below belongs to this run alone.
        sandbox_->clearRequests();
        const auto r = korvel(c.args);
        EXPECT_EQ(r.status, 0) << label;
        // at() picks the expected page. For a subcommand with no page of its own, such as "auth
        // logout", that is the group's page.
        EXPECT_EQ(r.out, helpByTopic().at(c.topic)) << label;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(sandbox_->requests(), nlohmann::json::array()) << label;
        // Byte for byte the same credentials file after every run, so no case logged out or
        // rewrote the login.
        EXPECT_EQ(korvel::test::readFile(credentials), storedLogin) << label;
    }
    // The account as a whole is unchanged after all the cases together.
    EXPECT_EQ(sandbox_->state(), before);
}

// Commands that only read, and help at the first position, are as before.
TEST_F(HelpAmongTheWords, ReadingCommandsStillRunWithAHelpFlagAfterTheirWords) {
    // Commands that only read, with the request each must make first.
    const struct {
        std::vector<std::string> args;
        std::string firstRequest;
    } cases[] = {
        {{"domain", "list", "web-prod", "-h"}, "/vps/list"},
        {{"credit", "history", "--help"}, "/credits/transactions"},
        {{"service", "info", "web-prod", "-h"}, "/vps/list"},
    };
    for (const auto& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        sandbox_->clearRequests();
        const auto r = korvel(c.args);
        // Standard error goes into the failure message, since a failed read would explain itself
        // there.
        EXPECT_EQ(r.status, 0) << label << r.err;
        EXPECT_EQ(r.err, "") << label;
        const nlohmann::json requests = sandbox_->requests();
        ASSERT_FALSE(requests.empty()) << label;
        // starts_with rather than equality, so a query string after the path still matches.
        EXPECT_TRUE(requests[0]["target"].get<std::string>().starts_with(c.firstRequest)) << label;
    }
    sandbox_->clearRequests();
    // Unlike "auth logout -h", the status subcommand runs, and prints the login state instead of
    // the auth page.
    const auto status = korvel({"auth", "status", "-h"});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, "\033[32m✓ \033[0mAuthenticated as \033[36mdemo@korvel.test\033[0m (role: user)\n");
}

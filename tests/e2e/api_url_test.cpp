// The API address as the user sets it: a password written into it never
// shows, and an address that paths cannot be appended to is refused before
// anything is sent.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_fixture.hpp"
#include "process.hpp"
#include "sandbox_process.hpp"

namespace {

using korvel::test::RunOptions;

class APIURL : public korvel::test::SandboxTest {};

TEST_F(APIURL, UserinfoNeverShowsAndAQueryOrFragmentIsRefusedBeforeSending) {
    const std::string hostPort = sandbox_.url().substr(sandbox_.url().find("://") + 3);
    const struct {
        std::string url;
        std::string wantInError;
    } cases[] = {
        {"http://user:s3cr3t-pw@" + hostPort, "http://user:***@" + hostPort},
        {"http://s3cr3t-pw@" + hostPort, "http://***@" + hostPort},
        {sandbox_.url() + "?x=1", "a base URL cannot have a query (?) or a fragment (#)"},
        {sandbox_.url() + "/#frag", "a base URL cannot have a query (?) or a fragment (#)"},
        {"http://user:s3cr3t-pw@" + hostPort + "?x=1", "http://user:***@" + hostPort + "?x=1"},
    };
    const std::vector<std::vector<std::string>> commands{{"service", "list"}, {"service", "list", "-v"},
                                                         {"credit"}, {"auth", "status", "-v"}};
    for (const auto& c : cases) {
        for (const auto& args : commands) {
            sandbox_.clearRequests();
            RunOptions options;
            options.env = korvel::test::korvelEnvironment(home_.path(), c.url);
            const auto run = korvel::test::runKorvel(args, options);
            const std::string all = run.out + run.err;
            const std::string what = c.url + " " + args[0] + (args.size() > 2 ? " " + args[2] : "");
            EXPECT_EQ(all.find("s3cr3t-pw"), std::string::npos) << what << "\n" << all;
            // auth status reports any failure as a login that does not work.
            if (args[0] != "auth") {
                EXPECT_NE(all.find(c.wantInError), std::string::npos) << what << "\n" << all;
                EXPECT_EQ(run.status, 1) << what;
            }
            EXPECT_TRUE(sandbox_.requests().empty()) << what << "\n" << sandbox_.requests().dump();
        }
    }
}

}  // namespace

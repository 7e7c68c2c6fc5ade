#include <gtest/gtest.h>

#include "net/url.hpp"

namespace korvel::net {
namespace {

TEST(ParseURL, TakesApartWhatIsDialedAndSent) {
    const struct {
        const char* in;
        const char* scheme;
        const char* host;
        std::uint16_t port;
        const char* target;
        const char* hostHeader;
        const char* text;
    } cases[] = {
        {"https://api.korvel.test", "https", "api.korvel.test", 443, "/", "api.korvel.test", "https://api.korvel.test/"},
        {"http://api.korvel.test", "http", "api.korvel.test", 80, "/", "api.korvel.test", "http://api.korvel.test/"},
        {"wss://t.korvel.test/ws", "wss", "t.korvel.test", 443, "/ws", "t.korvel.test", "wss://t.korvel.test/ws"},
        {"ws://t.korvel.test/ws", "ws", "t.korvel.test", 80, "/ws", "t.korvel.test", "ws://t.korvel.test/ws"},
        {"https://h:443/a", "https", "h", 443, "/a", "h", "https://h/a"},
        {"https://h:80/a", "https", "h", 80, "/a", "h:80", "https://h:80/a"},
        {"http://h:443/a", "http", "h", 443, "/a", "h:443", "http://h:443/a"},
        {"http://h:80/a", "http", "h", 80, "/a", "h", "http://h/a"},
        {"https://h:8443", "https", "h", 8443, "/", "h:8443", "https://h:8443/"},
        {"http://127.0.0.1:65535/x", "http", "127.0.0.1", 65535, "/x", "127.0.0.1:65535", "http://127.0.0.1:65535/x"},
        {"https://10.0.0.1/api", "https", "10.0.0.1", 443, "/api", "10.0.0.1", "https://10.0.0.1/api"},
        {"HTTPS://API.Korvel.TEST/Path/Is/Kept?Q=Kept", "https", "api.korvel.test", 443, "/Path/Is/Kept?Q=Kept",
         "api.korvel.test", "https://api.korvel.test/Path/Is/Kept?Q=Kept"},
        {"https://h?device_code=a%2Bb", "https", "h", 443, "/?device_code=a%2Bb", "h", "https://h/?device_code=a%2Bb"},
        {"https://h/api/cli/auth/poll?device_code=x&y=1", "https", "h", 443, "/api/cli/auth/poll?device_code=x&y=1", "h",
         "https://h/api/cli/auth/poll?device_code=x&y=1"},
        {"https://h/a#fragment", "https", "h", 443, "/a", "h", "https://h/a"},
        {"https://h/a b\"<>", "https", "h", 443, "/a%20b%22%3C%3E", "h", "https://h/a%20b%22%3C%3E"},
        {"https://h//double//slash/", "https", "h", 443, "//double//slash/", "h", "https://h//double//slash/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto url = parseURL(c.in);
        ASSERT_TRUE(url) << url.error().text();
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->target, c.target);
        EXPECT_EQ(url->hostHeader(), c.hostHeader);
        EXPECT_EQ(url->text(), c.text);
        EXPECT_EQ(url->secure(), url->scheme == "https" || url->scheme == "wss");
    }
}

TEST(ParseURL, RefusesWhatCannotBeDialed) {
    const struct {
        const char* in;
        const char* reason;
    } cases[] = {
        {"api.korvel.test/x", "missing protocol scheme"},
        {"://h/x", "missing protocol scheme"},
        {"ftp://h/x", "unsupported protocol scheme \"ftp\""},
        {"https:///x", "missing host"},
        {"https://:443/x", "missing host"},
        {"https://h:0/x", "invalid port \":0\" after host"},
        {"https://h:65536/x", "invalid port \":65536\" after host"},
        {"https://h:44x/x", "invalid port \":44x\" after host"},
        {"https://h:-1/x", "invalid port \":-1\" after host"},
        {"https://h\r\nX-Injected: 1/x", "invalid character in host name"},
    };
    for (const auto& c : cases) {
        auto url = parseURL(c.in);
        ASSERT_FALSE(url) << c.in;
        EXPECT_EQ(url.error().text(), "parse \"" + std::string(c.in) + "\": " + c.reason);
    }
    // User information is refused without the refusal showing a password.
    const std::pair<const char*, const char*> withUserinfo[] = {
        {"https://user:pw@h/x", "parse \"https://user:***@h/x\": user information in the URL is not supported"},
        {"https://tok3n@h:8443", "parse \"https://***@h:8443\": user information in the URL is not supported"},
    };
    for (const auto& [in, want] : withUserinfo) {
        auto url = parseURL(in);
        ASSERT_FALSE(url) << in;
        EXPECT_EQ(url.error().text(), want);
    }
}

TEST(WithoutUserinfo, HidesThePasswordWhereverTheAuthorityEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://user:secret@127.0.0.1:8080/vps/list", "http://user:***@127.0.0.1:8080/vps/list"},
        {"http://secret@h", "http://***@h"},
        {"http://user:p?ss#w@rd@h/x", "http://user:***@h/x"},       // '?' and '#' inside the password
        {"http://h/path?mail=a@b", "http://h/path?mail=a@b"},       // an '@' after the path is not userinfo
        {"user:secret@h", "user:***@h"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(withoutUserinfo(in), want) << in;
}

TEST(CheckBaseURL, RefusesAQueryOrFragmentThatWouldSwallowThePath) {
    EXPECT_TRUE(checkBaseURL("http://127.0.0.1:8080"));
    EXPECT_TRUE(checkBaseURL("https://api.korvel.test/v1/"));
    for (const char* base : {"http://h?x=1", "http://h/#top", "http://user:pw@h/?a"}) {
        const auto checked = checkBaseURL(base);
        ASSERT_FALSE(checked) << base;
        EXPECT_NE(checked.error().text().find("a base URL cannot have a query (?) or a fragment (#)"), std::string::npos);
        EXPECT_EQ(checked.error().text().find("pw"), std::string::npos);
    }
}

TEST(ResolveReference, FollowsTheLocationOfARedirect) {
    const auto base = *parseURL("https://h:8443/api/vps/list?x=1");
    const struct {
        const char* reference;
        const char* want;
    } cases[] = {
        {"http://h:8443/other", "http://h:8443/other"},
        {"//elsewhere/p", "https://elsewhere/p"},
        {"/root?y=2", "https://h:8443/root?y=2"},
        {"sibling", "https://h:8443/api/vps/sibling"},
        {"../up/./here", "https://h:8443/api/up/here"},
        {"?y=2", "https://h:8443/api/vps/list?y=2"},
        {"", "https://h:8443/api/vps/list?x=1"},
        {"/p#frag", "https://h:8443/p"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveReference(base, c.reference), c.want) << c.reference;
    }
}

// An IPv6 literal is written back with its brackets: without them the Host
// header is malformed and a redirect to a path reads part of the address as
// a port.
TEST(ParseURL, KeepsTheBracketsOfAnIPv6Literal) {
    const struct {
        const char* in;
        const char* hostHeader;
        const char* redirectToSibling;
    } cases[] = {
        {"http://[::1]/a/b", "[::1]", "http://[::1]/a/c"},
        {"https://[::1]:8443/a/b", "[::1]:8443", "https://[::1]:8443/a/c"},
        {"http://[FE80::1]:80/a/b", "[fe80::1]", "http://[fe80::1]/a/c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto url = parseURL(c.in);
        ASSERT_TRUE(url) << url.error().text();
        EXPECT_EQ(url->hostHeader(), c.hostHeader);
        const auto again = parseURL(url->text());
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_EQ(again->host, url->host);
        EXPECT_EQ(again->port, url->port);
        EXPECT_EQ(resolveReference(*url, "c"), c.redirectToSibling);
    }
}

}  // namespace
}  // namespace korvel::net

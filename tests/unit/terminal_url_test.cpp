// The terminal's WebSocket address as built from the API's address.
#include <gtest/gtest.h>

#include <string>

#include "api/exec.hpp"

namespace korvel::api {
namespace {

TEST(TerminalURL, TurnsTheFirstSchemeIntoTheWebSocketOneAndEscapesTheId) {
    const struct {
        std::string base;
        std::string vpsID;
        std::string want;
    } cases[] = {
        {"https://api.korvel.test", "vps-1",
         "wss://api.korvel.test/vps/terminal?uuid=vps-1&token=T&mode=shell&force=true"},
        {"http://127.0.0.1:8080", "vps-1", "ws://127.0.0.1:8080/vps/terminal?uuid=vps-1&token=T&mode=shell&force=true"},
        // The path goes on as it is, a trailing slash or not.
        {"https://h/api/", "v", "wss://h/api//vps/terminal?uuid=v&token=T&mode=shell&force=true"},
        // Only the first "https://" is replaced, wherever it stands; then
        // the first "http://" of what is left.
        {"https://h/?next=https://x", "v", "wss://h/?next=https://x/vps/terminal?uuid=v&token=T&mode=shell&force=true"},
        {"https://h/?next=http://x", "v", "wss://h/?next=ws://x/vps/terminal?uuid=v&token=T&mode=shell&force=true"},
        // The id may hold anything: it stays one query value.
        {"https://h", "a&b #1", "wss://h/vps/terminal?uuid=a%26b+%231&token=T&mode=shell&force=true"},
    };
    for (const auto& c : cases) EXPECT_EQ(terminalURL(c.base, c.vpsID, "T", "shell"), c.want) << c.base;
}

}  // namespace
}  // namespace korvel::api

// The manual page and the completion scripts are written from the command
// table; they are pinned here byte for byte, so a change to how the table is
// declared cannot change what users install. A deliberate change of either
// rewrites the file under tests/expected in the same commit.
#include <string>

#include <gtest/gtest.h>

#include "process.hpp"

namespace {

using korvel::test::readFile;
using korvel::test::runKorvel;
using korvel::test::runProgram;
using korvel::test::TempDir;

std::string expected(const std::string& name) {
    return readFile(std::string(KORVEL_EXPECTED_DIR) + "/" + name);
}

TEST(PinnedOutput, ManualPageIsWhatItWas) {
    const TempDir dir;
    const std::string page = dir.path() + "/korvel.1";
    const auto r = runProgram(KORVEL_MANPAGE_TOOL, {page, "v0.0.0-expected", "2026-01-01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(page), expected("korvel.1"));
}

TEST(PinnedOutput, CompletionScriptsAreWhatTheyWere) {
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        const auto r = runKorvel({"completion", shell}, {.env = {{"KORVEL_API_URL", "http://127.0.0.1:9"}}});
        EXPECT_EQ(r.status, 0) << shell;
        EXPECT_EQ(r.out, expected("completion." + shell)) << shell;
    }
}

}  // namespace

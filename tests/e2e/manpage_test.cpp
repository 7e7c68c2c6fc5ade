// The manual page the build writes from the help pages: groff renders it
// without a single warning, and it holds every command's help.
#include <string>

#include <gtest/gtest.h>

#include "process.hpp"

namespace {

using korvel::test::runProgram;

TEST(ManualPage, RendersWithoutWarnings) {
    const auto r = runProgram("/usr/bin/groff", {"-ww", "-man", "-Tutf8", KORVEL_MANPAGE});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Plain (not bold) text from the main help, a subcommand page, a
    // command page and the environment section.
    for (const std::string text : {"Output in JSON format", "Extension period", "Print the fish completion script",
                                   "The access token for every command", "no colour codes are written"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

}  // namespace

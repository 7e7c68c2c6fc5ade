#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/escape_detector.hpp"

using korvel::terminal::EscapeDetector;

namespace {

// Each case is a session's keystrokes as the reads delivered them, and the
// read (counting from 0) that completes "~.", or -1 when none does.
TEST(EscapeDetector, FindsTildeDotAtTheStartOfALineAcrossReads) {
    const struct {
        const char* what;
        std::vector<std::string> reads;
        int disconnectsAt;
    } cases[] = {
        {"the very first input", {"~."}, 0},
        {"right after a carriage return", {"ls\r", "~."}, 1},
        {"right after a line feed", {"ls\n~."}, 0},
        {"all in one read after a command", {"ls\r~."}, 0},
        {"tilde ends one read, dot begins the next", {"~", ".rest"}, 1},
        {"split after Enter", {"pwd\r", "~", "."}, 2},
        {"after other text on the line", {"a~."}, -1},
        {"after other text in an earlier read", {"a", "~."}, -1},
        {"two tildes then a dot", {"~~."}, -1},
        {"two tildes split across reads", {"~", "~", "."}, -1},
        {"tilde, Enter, then tilde dot", {"~\r~."}, 0},
        {"tilde, line feed across reads", {"~", "\n", "~."}, 2},
        {"a dot alone", {"."}, -1},
        {"tilde then another key", {"~x", "."}, -1},
        {"empty reads change nothing", {"x\r", "", "~", "", "."}, 4},
        {"carriage return and line feed both reset", {"echo\r\n~."}, 0},
        {"control bytes are inside a line", {"\x03~."}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EscapeDetector detector;
        int found = -1;
        for (int i = 0; i < static_cast<int>(c.reads.size()) && found < 0; ++i) {
            if (detector.feed(c.reads[i]).disconnect) found = i;
        }
        EXPECT_EQ(found, c.disconnectsAt);
    }
}

// Each case is a session's reads and what goes to the server after each:
// a "~" at the start of a line waits for the next byte, and leaves with
// nothing sent when that byte is ".".
TEST(EscapeDetector, HoldsATildeAtLineStartUntilTheNextByte) {
    const struct {
        const char* what;
        std::vector<std::string> reads;
        std::vector<std::string> sent;  // one entry a read; "<leave>" for the read that disconnects
        std::string atEnd;              // released when the input ends
    } cases[] = {
        {"Enter, tilde and dot as three reads", {"\r", "~", "."}, {"\r", "", "<leave>"}, ""},
        {"a held tilde goes out with the next key", {"\r", "~", "x"}, {"\r", "", "~x"}, ""},
        {"a tilde inside a line is sent at once", {"ls~", "."}, {"ls~", "."}, ""},
        {"a tilde ending a read after Enter is held", {"ls\r~", "x"}, {"ls\r", "~x"}, ""},
        {"a second tilde sends both", {"~", "~", "."}, {"", "~~", "."}, ""},
        {"Enter after a held tilde sends both", {"~", "\r", "~"}, {"", "~\r", ""}, "~"},
        {"empty reads keep the tilde held", {"~", "", "."}, {"", "", "<leave>"}, ""},
        {"a tilde and the next key in one read", {"~x"}, {"~x"}, ""},
        {"a tilde held when the input ends is released", {"a\n~"}, {"a\n"}, "~"},
        {"nothing held, nothing released", {"abc"}, {"abc"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EscapeDetector detector;
        std::vector<std::string> sent;
        for (const auto& read : c.reads) {
            auto outcome = detector.feed(read);
            sent.push_back(outcome.disconnect ? "<leave>" : outcome.send);
            if (outcome.disconnect) break;
        }
        EXPECT_EQ(sent, c.sent);
        if (sent.back() != "<leave>") EXPECT_EQ(detector.release(), c.atEnd);
    }
}

}  // namespace

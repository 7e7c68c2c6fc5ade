/*
 * Checks the helpers that turn amounts, dates and server text into terminal output, and the
 * console's prompts and status printers. The pure functions are driven from tables of input and
 * expected text. The shortened columns are then checked against the same safety and byte-limit
 * rules. The prompt and printer tests wrap the console in a ConsoleCapture with scripted input,
 * set its options before the call, and compare the captured standard output and error byte for
 * byte, ANSI colour codes included.
 */
#include <gtest/gtest.h>

#include <limits>

#include "cli/commands/credit/credit.hpp"
#include "cli/format.hpp"
#include "cli/commands/service/service.hpp"
#include "common/text.hpp"
#include "console_capture.hpp"

using namespace korvel;
using korvel::test::ConsoleCapture;

// The sign follows "Rp " and only the magnitude is grouped. The minimum case matters because
// 9223372036854775808 has no positive int64, so its digits cannot come from simply negating the
// amount.
TEST(FormatIDR, GroupsDigitsInThreesWithFullStops) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Rp 0"},
        {999, "Rp 999"},
        {1000, "Rp 1.000"},
        {20000, "Rp 20.000"},
        {123456, "Rp 123.456"},
        {1234567, "Rp 1.234.567"},
        {-123, "Rp -123"},
        {-5000, "Rp -5.000"},
        {-100000, "Rp -100.000"},
        {std::numeric_limits<std::int64_t>::max(), "Rp 9.223.372.036.854.775.807"},
        {std::numeric_limits<std::int64_t>::min(), "Rp -9.223.372.036.854.775.808"},
    };
    // Streaming the amount names the failing row, since EXPECT_EQ in a loop keeps going after a
    // mismatch.
    for (const auto& [amount, want] : cases) EXPECT_EQ(cli::formatIDR(amount), want) << amount;
}

// Input shorter than ten bytes comes back whole, and empty input gives empty output.
TEST(FormatDate, KeepsTheFirstTenBytes) {
    EXPECT_EQ(cli::formatDate("2026-02-03T10:00:00Z"), "2026-02-03");
    EXPECT_EQ(cli::formatDate("2026-02-03 10:00:00"), "2026-02-03");
    EXPECT_EQ(cli::formatDate("2026-02"), "2026-02");
    EXPECT_EQ(cli::formatDate(""), "");
}

// Width is counted in code points, so "héllo" is 6 bytes but 5 wide and gets one space to reach 6.
// Input already wider than the width is returned unchanged, not cut. Each byte that is not part of
// a valid sequence counts as one.
TEST(Padding, CountsCodePointsNotBytes) {
    EXPECT_EQ(padRight("ab", 4), "ab  ");
    EXPECT_EQ(padRight("héllo", 6), "héllo ");        // é is two bytes, one code point
    EXPECT_EQ(padRight("日本", 4), "日本  ");          // wide glyphs still count one each
    EXPECT_EQ(padRight("toolongvalue", 4), "toolongvalue");
    EXPECT_EQ(padLeft("7", 3), "  7");
    EXPECT_EQ(codePointCount("\xff\xfe" "a"), 3u);     // each stray byte is one
    EXPECT_EQ(codePointCount("\xe2\x82"), 2u);         // truncated sequence
    EXPECT_EQ(codePointCount("\xed\xa0\x80"), 3u);     // encoded surrogate is invalid
}

// Each invalid byte becomes U+FFFD (EF BF BD), and valid multibyte text is kept as it is.
TEST(ToValidUTF8, ReplacesEveryStrayByte) {
    EXPECT_EQ(toValidUTF8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(toValidUTF8("ok ✓"), "ok ✓");
}

// C0 controls and DEL become a literal backslash plus xNN. C1 controls (U+0080 to U+009F) and the
// bidi controls become backslash plus uNNNN. NBSP and U+2029 are printable and pass. Invalid
// bytes, including a trailing lone lead byte, each become U+FFFD.
TEST(TerminalSafe, ShowsEveryControlAndBidiCharacterVisibly) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name", "plain name"},
        {"Jakarta 日本 ✓", "Jakarta 日本 ✓"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},                   // window title
        {"\x1b]52;c;cm0gLXJmIH4=\x1b\\", "\\x1b]52;c;cm0gLXJmIH4=\\x1b\\"},  // clipboard
        {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b" "2J", "csi\\u009b2J"},                            // C1 CSI
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},          // NBSP is printable
        {"evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe"},                // RLO
        {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "\\u202a\\u2066\\u2069"},
        {"\xe2\x80\xa9", "\xe2\x80\xa9"},                                 // not a bidi control
        {"bad\xff\xc3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [raw, want] : cases) EXPECT_EQ(terminalSafe(raw), want) << raw;
}

// Returns the longest prefix of at most n bytes that ends on a character boundary. In "ab日本", 日
// fills bytes 2 to 4, so a limit of 3 or 4 backs off to "ab" and a limit of 5 takes "ab日".
TEST(PrefixAtBoundary, NeverCutsInsideACharacter) {
    EXPECT_EQ(prefixAtBoundary("abcdef", 10), "abcdef");
    EXPECT_EQ(prefixAtBoundary("abcdef", 3), "abc");
    EXPECT_EQ(prefixAtBoundary("ab日本", 3), "ab");      // 日 is bytes 2..4
    EXPECT_EQ(prefixAtBoundary("ab日本", 5), "ab日");
    EXPECT_EQ(prefixAtBoundary("ab日本", 4), "ab");
    EXPECT_EQ(prefixAtBoundary("日", 0), "");
}

// The shortened columns: server text made safe first, then cut to the
// column's bytes at a character boundary.
TEST(ShortenedColumns, AreSafeValidAndWithinTheirBytes) {
    // The function pointer lets the three column functions share one table, and limit is the
    // column's byte budget.
    struct Case {
        std::string (*shorten)(std::string_view);
        std::size_t limit;
        std::string raw, want;
    };
    // Escaping happens before the cut, so escapes count toward the limit. For
    // "ab\rcdefghijklmnop", "ab\x0d" is 6 bytes, plus "cdefghijk" (9) plus "..." (3) makes 18. For
    // the coffee row, 21 bytes of text plus one 3-byte ☕ would fit 25 but leave no room for "...",
    // so the result is 21+3=24 bytes.
    const Case cases[] = {
        {cli::shortenName, 18, "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {cli::shortenName, 18, "ab\rcdefghijklmnop", "ab\\x0dcdefghijk..."},
        {cli::shortenName, 18, "web\xc2\x9b" "2Jprod-server-01", "web\\u009b2Jprod..."},
        {cli::shortDescription, 25, "Pembayaran VPS bulan ☕☕☕", "Pembayaran VPS bulan ..."},
        {cli::shortDescription, 25, "a\rRp 999.999.999", "a\\x0dRp 999.999.999"},
        {cli::shortDescription, 25, "refund \xe2\x80\xae" "evil\tcolumn", "refund \\u202eevil\\x09c..."},
        {cli::formatDate, 10, "2026-01-0☕", "2026-01-0"},
        {cli::formatDate, 10, "2026\xc2\x9b" "2J-01", "2026\\u009b"},
        {cli::formatDate, 10, "\x1b[2J2026-01-01", "\\x1b[2J202"},
    };
    // Each result must match, be valid UTF-8, already be terminal-safe (escaping it again changes
    // nothing), and fit the byte limit.
    for (const auto& c : cases) {
        const std::string shown = c.shorten(c.raw);
        EXPECT_EQ(shown, c.want) << c.raw;
        EXPECT_TRUE(isValidUTF8(shown)) << c.raw;
        EXPECT_EQ(terminalSafe(shown), shown) << c.raw;
        EXPECT_LE(shown.size(), c.limit) << c.raw;
    }
}

// Yes only when the first blank-separated word is exactly y or Y. So "y extra" and "\ty" are yes,
// "yes" is no, and empty input or end of input is no.
TEST(ConfirmPrompt, OnlyYIsYes) {
    const std::pair<const char*, bool> cases[] = {
        {"y\n", true},   {"Y\n", true},  {"  y  \n", true}, {"y extra\n", true},
        {"yes\n", false}, {"n\n", false}, {"\n", false},    {"", false},
        {"\ty", true},
    };
    for (const auto& [input, want] : cases) {
        ConsoleCapture console(input);
        EXPECT_EQ(console.get().confirmPrompt("Delete VM 'a'?"), want) << '"' << input << '"';
        // The prompt with its " [y/N]: " suffix is written even when nothing can be read.
        EXPECT_EQ(console.out(), "Delete VM 'a'? [y/N]: ");
    }
}

// With assumeYes the prompt is neither shown nor read. A refusal adds an info line "Cancelled"
// unless quiet is set, and nothing ever goes to standard error.
TEST(Confirm, YesSkipsTheQuestionAndANoIsAnsweredCancelled) {
    const struct {
        bool assumeYes, quiet;
        std::string input;
        bool want;
        std::string out;
    } cases[] = {
        {true, false, "n\n", true, ""},
        {false, false, "y\n", true, "Remove it? [y/N]: "},
        {false, false, "n\n", false, "Remove it? [y/N]: \033[34m→ \033[0mCancelled\n"},
        {false, false, "", false, "Remove it? [y/N]: \033[34m→ \033[0mCancelled\n"},
        {false, true, "n\n", false, "Remove it? [y/N]: "},
    };
    for (const auto& c : cases) {
        ConsoleCapture console(c.input);
        // The options are set on the capture before get() is used, so confirm sees them when it is
        // called.
        console.options().assumeYes = c.assumeYes;
        console.options().quietOutput = c.quiet;
        EXPECT_EQ(console.get().confirm("Remove it?"), c.want) << c.assumeYes << c.quiet << '"' << c.input << '"';
        EXPECT_EQ(console.out(), c.out) << c.assumeYes << c.quiet << '"' << c.input << '"';
        EXPECT_EQ(console.err(), "");
    }
}

// --no-input: the answer is never read; only --yes lets the command go on.
TEST(Confirm, NoInputFailsWithAShownErrorUnlessYesIsGiven) {
    for (const bool assumeYes : {false, true}) {
        // A ready "y" answer is supplied to show that noInput never reads it.
        ConsoleCapture console("y\n");
        console.options().noInput = true;
        console.options().assumeYes = assumeYes;
        const Result<bool> answer = console.get().confirm("Remove it?");
        EXPECT_EQ(console.out(), "") << assumeYes;
        if (assumeYes) {
            EXPECT_EQ(answer, true);
            EXPECT_EQ(console.err(), "");
        } else {
            // Without --yes the result is an error marked as already shown, and its text is on
            // standard error, so a caller need not print it again.
            ASSERT_FALSE(answer.has_value());
            EXPECT_TRUE(cli::alreadyShown(answer.error()));
            EXPECT_EQ(console.err(), "\033[31mError: \033[0mconfirmation required: pass --yes\n");
        }
    }
}

// Quiet drops the success, info and warning lines. A verbose debug line still goes to standard
// output, and errors go to standard error.
TEST(StatusPrinters, QuietSilencesStatusLinesButNotErrorsOrDebug) {
    ConsoleCapture console;
    console.options().quietOutput = true;
    console.options().verboseOutput = true;
    cli::Console& c = console.get();
    c.printSuccess("done {}", 1);
    c.printInfo("info");
    c.printWarn("warn");
    c.printDebug("dbg {}", "x");
    c.printError("Bad {}", "thing");
    EXPECT_EQ(console.out(), "\033[36m[DEBUG] \033[0mdbg x\n");
    EXPECT_EQ(console.err(), "\033[31mError: \033[0mBad thing\n");
}

// Text arguments may be the service's: they are shown safely, while the
// palette's colour codes and the format's own newline pass as they are.
TEST(StatusPrinters, ShowTextArgumentsSafelyAndKeepTheirOwnCodes) {
    ConsoleCapture console;
    console.options().verboseOutput = true;
    cli::Console& c = console.get();
    const cli::Palette& p = c.palette();
    // The string holds an OSC title sequence, BEL, CR, the C1 CSI and RLO, which cover each escape
    // form.
    const std::string hostile = "x\x1b]0;t\x07\r\xc2\x9b\xe2\x80\xae";
    // The palette codes pass through unescaped while the hostile text is escaped, whether it is
    // given as a string or a string_view. The format's own trailing "\n" plus the printer's
    // newline ends in two newlines.
    c.printSuccess("as {}{}{} (role: {})\n", p.cyan, hostile, p.reset, std::string_view(hostile));
    c.printDebug("{}", hostile);
    c.printError("Failed: {}", hostile);
    c.warnOnErr("Apps not listed: " + hostile);
    // writeTrace keeps the body's newlines but escapes its CR, as the third err line shows.
    c.writeTrace("[DEBUG] Response body: " + hostile + "\n{\"a\":\r1}\n");
    const std::string shown = "x\\x1b]0;t\\x07\\x0d\\u009b\\u202e";
    EXPECT_EQ(console.out(), "\033[32m✓ \033[0mas \033[36m" + shown + "\033[0m (role: " + shown + ")\n\n" +
                                 "\033[36m[DEBUG] \033[0m" + shown + "\n");
    EXPECT_EQ(console.err(), "\033[31mError: \033[0mFailed: " + shown + "\n" +
                                 "\033[33m! \033[0mApps not listed: " + shown + "\n" +
                                 "[DEBUG] Response body: " + shown + "\n{\"a\":\\x0d1}\n");
}

// Arguments go through {} formatting, so "%" sequences print literally. printDebug writes nothing
// when verbose is off.
TEST(StatusPrinters, WriteTheirPrefixesAndKeepPercentSignsLiteral) {
    ConsoleCapture console;
    cli::Console& c = console.get();
    c.printSuccess("{}", "100% done");
    c.printInfo("{}", "%s %d");
    c.printWarn("careful");
    c.printDebug("hidden without verbose");
    EXPECT_EQ(console.out(),
              "\033[32m✓ \033[0m100% done\n"
              "\033[34m→ \033[0m%s %d\n"
              "\033[33m! \033[0mcareful\n");
}

// Outside text made safe: well-formed UTF-8 kept, everything else replaced for fields and escaped
// and cut for log lines.
#include "engine/core/Text.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Runs each input through the validity check, the replacing function and the escaping one, so that
// a row shows how the three treat the same bytes. Separate tests then cover the length cap and the
// log writer, which has slightly different rules from Printable.
struct TextCase {
    const char* name;
    // A std::string and not a char pointer, since one case contains a zero byte.
    std::string in;
    bool valid;
    std::string asText;     // ValidUtf8
    std::string printable;  // Printable with the default cap
};

class OutsideText : public testing::TestWithParam<TextCase> {};

TEST_P(OutsideText, IsKeptReplacedOrEscaped) {
    const TextCase& c = GetParam();
    EXPECT_EQ(IsValidUtf8(c.in), c.valid);
    EXPECT_EQ(ValidUtf8(c.in), c.asText);
    EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.in)));
    EXPECT_EQ(Printable(c.in), c.printable);
}

// U+FFFD in UTF-8. One stands for each bad byte, not for each broken sequence: the two bytes of
// "CutAtTheEnd" give two.
const std::string kBad = "\xEF\xBF\xBD";

// The control case passes the length 6 because the literal would otherwise end at its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideText,
    testing::Values(
        TextCase{"Ascii", "market://details?id=p.q", true, "market://details?id=p.q", "market://details?id=p.q"},
        TextCase{"OtherScripts", "\xD0\x91\xD1\x8B\xD1\x81\xD1\x82\xD1\x80\xD0\xBE \xF0\x9F\x90\x95", true,
                 "\xD0\x91\xD1\x8B\xD1\x81\xD1\x82\xD1\x80\xD0\xBE \xF0\x9F\x90\x95",
                 "\xD0\x91\xD1\x8B\xD1\x81\xD1\x82\xD1\x80\xD0\xBE \xF0\x9F\x90\x95"},
        TextCase{"LoneByte", "a\xFF", false, "a" + kBad, "a\\xff"},
        TextCase{"CutAtTheEnd", "x\xE2\x82", false, "x" + kBad + kBad, "x\\xe2\\x82"},
        TextCase{"Overlong", "\xC0\xAF", false, kBad + kBad, "\\xc0\\xaf"},
        TextCase{"Surrogate", "\xED\xA0\x80", false, kBad + kBad + kBad, "\\xed\\xa0\\x80"},
        TextCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80", false, kBad + kBad + kBad + kBad, "\\xf4\\x90\\x80\\x80"},
        TextCase{"ControlsAreTextButNotPrinted", std::string("a\nb\0\x1b\\", 6), true, std::string("a\nb\0\x1b\\", 6),
                 "a\\x0ab\\x00\\x1b\\\\"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutsideTextInALog, IsCutAtTheCapWithItsLengthNoted) {
    const std::string link(200000, 'u');
    const std::string shown = Printable(link);
    EXPECT_EQ(shown, std::string(kMaxPrintedBytes, 'u') + "... (200000 bytes in all)");
    EXPECT_EQ(Printable("abc", 3), "abc");
    // The cap is inclusive: three bytes pass whole, the fourth brings the note.
    EXPECT_EQ(Printable("abcd", 3), "abc... (4 bytes in all)");
}

TEST(OutsideTextInALog, TheLogWriterKeepsEveryLineOneReadableLine) {
    LogCapture log;
    Log::Info(std::string("OPEN a\nb\\c\x1b\xff") + std::string(200000, 'u'));
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string& line = log.lines()[0].text;
    // A newline becomes a space and a backslash stays single, where Printable would escape both.
    EXPECT_EQ(line.substr(0, 20), "OPEN a b\\c\\x1b\\xffuu");
    EXPECT_TRUE(IsValidUtf8(line));
    // The 40 leaves room for the note on the length, which comes after the cut.
    EXPECT_LT(line.size(), kMaxLogLineBytes + 40);
    EXPECT_NE(line.find("(200012 bytes in all)"), std::string::npos) << line.substr(kMaxLogLineBytes - 10);
    // Ordinary lines are left as they are.
    log.Clear();
    Log::Warning("scene 'x' is not in C:\\data; the menu stays");
    EXPECT_EQ(log.lines()[0].text, "scene 'x' is not in C:\\data; the menu stays");
}

}  // namespace

/*
 * Checks percent encoding against a table of inputs, each paired with the predicate that decides
 * which bytes stay literal. It then checks that decoding an encoded string gives the same bytes
 * back and that an invalid escape is refused.
 */
#include "TextCodec.h"

#include <gtest/gtest.h>

namespace
{
bool keepLogRecord(unsigned char c)
{
    // Keeps printable ASCII except space, so blanks, tabs, CR and LF are escaped while "%" passes
    // through as it came.
    return c > 0x20 && c < 0x7f;
}

bool keepLogField(unsigned char c)
{
    return c >= 0x20 && c < 0x7f && c != '%';
}
} // namespace

TEST(TextCodec, PercentEncodingKeepsWhatItsRuleKeepsAndEscapesTheRest)
{
    struct Case
    {
        const char* in;
        bool (*keep)(unsigned char);
        const char* out;
    };
    const Case cases[] = {
        {"a-Z_0.9~", TextCodec::isUnreserved, "a-Z_0.9~"},
        {"a b/c?d=e&f%", TextCodec::isUnreserved, "a%20b%2Fc%3Fd%3De%26f%25"},
        {"\xc3\xa9\x7f", TextCodec::isUnreserved, "%C3%A9%7F"},
        {"", TextCodec::isUnreserved, ""},
        // A request log record: one line, its tabs separators, "%" as it came.
        {"GET /a b\t50%\r\n", keepLogRecord, "GET%20/a%20b%0950%%0D%0A"},
        // An update-server log field: blanks kept, "%" escaped so it reads back.
        {"a b\t50%\x7f", keepLogField, "a b%0950%25%7F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, TextCodec::percentEncode(std::string(c.in), c.keep)) << c.in;
    // Built with an explicit length so the NUL byte is part of the input and has to come out as
    // %00.
    std::string nul("a\0b", 3);
    EXPECT_EQ("a%00b", TextCodec::percentEncode(nul));
}

TEST(TextCodec, PercentDecodingUndoesTheEncoding)
{
    const std::string text = "x y/\xc3\xa9%+&=";
    std::string back;
    ASSERT_TRUE(TextCodec::percentDecode(TextCodec::percentEncode(text), back, true));
    EXPECT_EQ(text, back);
    EXPECT_FALSE(TextCodec::percentDecode("%G1", back, false));
}

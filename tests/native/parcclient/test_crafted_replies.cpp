// Replies a server we cannot trust may craft: nesting that would take the
// parser's recursion past a thread's stack, text cut off inside a
// character, references in the forms the parser decodes that no XML
// document holds, and markup hidden from one reader but not the other.
#include <gtest/gtest.h>

#include <string>

#include "CServerConnection.h"
#include "XmlReplyScan.h"

namespace
{

const char kUnparsable[] = "Unable to parse the XML response.";
const char kPrior[] = "left by the caller";
const std::string kReplacement = "\xEF\xBF\xBD";

std::string Str(const char* text)
{
    return text != nullptr ? text : "<null>";
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A listing of one folder whose content nests to the depth (the root
// counted).
std::string NestedListing(int depth)
{
    return "<directories><directory name=\"d\">" + Repeat("<x>", depth - 2) + Repeat("</x>", depth - 2) +
           "</directory></directories>";
}

class CraftedReplies : public ::testing::Test
{
protected:
    CResponse Fresh() { return CResponse(PL_SUCCESS, nullptr, kPrior); }

    // The listing read: the result code and the records' count.
    int List(const std::string& reply, int& count)
    {
        CResourceNode* nodes = nullptr;
        count = -1;
        response = Fresh();
        connection.ParseListing(reply, "/u", &nodes, &count, response);
        delete[] nodes;
        return response.GetResultCode();
    }

    // The name of the only item of a listing that writes it as given.
    std::string NameRead(const std::string& written)
    {
        CResourceNode* nodes = nullptr;
        int count = 0;
        response = Fresh();
        connection.ParseListing("<directories><file name=\"" + written + "\"/></directories>", "/u", &nodes, &count,
                                response);
        std::string name = count == 1 && nodes != nullptr ? Str(nodes[0].GetDisplayName()) : "<unread>";
        delete[] nodes;
        return name;
    }

    // The message of a generic reply that writes it as given.
    std::string MessageRead(const std::string& written)
    {
        response = Fresh();
        connection.ParseResult("<response><return>0</return><message>" + written + "</message></response>", response);
        return response.GetResultCode() == 0 ? Str(response.GetResponseMessage()) : "<unread>";
    }

    CServerConnection connection;
    CResponse response;
};

} // namespace

// The parser recurses once per level: a reply nested deeper than any the
// service writes is unreadable before it reaches the parser, whatever reads
// it. Up to the bound it reads as before.
TEST_F(CraftedReplies, NestingDeeperThanTheBoundIsUnreadable)
{
    struct Case
    {
        const char* what;
        std::string reply;
        bool read;
    } cases[] = {
        {"at the bound", NestedListing(256), true},
        {"one past it", NestedListing(257), false},
        {"8,000 levels", NestedListing(8000), false},
        {"empty elements do not nest", "<directories>" + Repeat("<file name=\"f\"/>", 1000) + "</directories>", true},
        {"siblings do not nest",
         "<directories>" + Repeat("<file name=\"f\"><size>1</size></file>", 1000) + "</directories>", true},
        // End tags the parser never sees as such close nothing.
        {"end tags in comments",
         "<directories>" + Repeat("<x><!-- </x> -->", 300) + Repeat("</x>", 300) + "</directories>", false},
        {"end tags in comments opened by \"<!-->\"",
         "<directories>" + Repeat("<x><!--></x>-->", 300) + Repeat("</x>", 300) + "</directories>", false},
        {"end tags in CDATA",
         "<directories>" + Repeat("<x><![CDATA[</x>]]>", 300) + Repeat("</x>", 300) + "</directories>", false},
        {"end tags in attribute values",
         "<directories>" + Repeat("<x a=\"</x>\" b='</x>'>", 300) + Repeat("</x>", 300) + "</directories>", false},
        {"end tags in an unknown node",
         "<directories>" + Repeat("<x><!X </x>", 300) + Repeat("</x>", 300) + "</directories>", false},
        {"'>' in attribute values",
         "<directories>" + Repeat("<x a=\"/>\">", 300) + Repeat("</x>", 300) + "</directories>", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int count = 0;
        int code = List(c.reply, count);
        if (c.read)
        {
            EXPECT_EQ(200, code);
            EXPECT_GE(count, 1);
        }
        else
        {
            EXPECT_EQ(-111, code);
            EXPECT_EQ(kUnparsable, Str(response.GetResponseMessage()));
            EXPECT_EQ(-1, count) << "the count is left as it was";
        }
    }

    CResponse result = Fresh();
    connection.ParseResult(Repeat("<response>", 8000) + "<return>0</return>" + Repeat("</response>", 8000), result);
    EXPECT_EQ(-111, result.GetResultCode());
    EXPECT_EQ(kUnparsable, Str(result.GetResponseMessage()));
}

// Markup the parser would step over inside a broken character or a broken
// reference is markup to both readers: the parser reads the items the
// depth count saw, each closed where it was counted closed.
TEST_F(CraftedReplies, MarkupHiddenInBrokenCharactersOrReferencesStaysMarkup)
{
    struct Case
    {
        const char* what;
        std::string item;
    } cases[] = {
        {"a first byte of four before an end tag", "<file name=\"f\">\xF0</file>"},
        {"a first byte of three before an end tag", "<file name=\"f\">a\xE2</file>"},
        {"a reference whose ';' is far away", "<file name=\"f\">&#6</file><!-- #9; -->"},
        {"the same in an attribute", "<file name=\"&#6\"/><!-- #9; -->"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int count = 0;
        EXPECT_EQ(200, List("<directories>" + Repeat(c.item, 300) + "</directories>", count));
        EXPECT_EQ(300, count);
    }
}

// A reply cut off in the middle of a multi-byte character, anywhere: the
// parser reads no byte past the text (run under valgrind to see it), and
// the reply is unreadable as any cut-off reply is.
TEST_F(CraftedReplies, AReplyCutOffInsideACharacterIsUnreadable)
{
    const char* const replies[] = {
        "<a b=\"tex\xEC",          "<a b=\"tex\xF0\x9F",
        "<a b='tex\xF0\x9F\x98",   "<directories><file name=\"f\">te\xEC",
        "<directories><file\xEC",  "<directories><!-- \xEC",
        "<directories></file\xEC", "<?xml version=\"1.0\"?><directories>\xE2\x82",
    };
    for (const char* reply : replies)
    {
        SCOPED_TRACE(reply);
        int count = 0;
        EXPECT_EQ(-111, List(reply, count));
        EXPECT_EQ(-111, [&] {
            CResponse result = Fresh();
            connection.ParseResult(reply, result);
            return result.GetResultCode();
        }());
    }
    // Whole characters, in any length, pass as they are.
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", NameRead("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
}

// Every form of "&#...;" the parser decodes is checked before it sees it:
// what is not a well-formed reference to a character a name may hold reads
// as U+FFFD, which no name check lets through, and nothing after it is
// dropped or decoded from the rest.
TEST_F(CraftedReplies, EveryReferenceFormTheParserDecodesIsChecked)
{
    const std::string R = kReplacement;
    struct Case
    {
        const char* written;
        std::string read;
    } cases[] = {
        // Digits read back from the last '#' before the ';'.
        {"&#6#4;", R + "#4;"},
        {"x.txt&#0#0;.exe", "x.txt" + R + "#0;.exe"},
        {"&#x4x1;", R + "x1;"},
        // Numbers the parser wraps round to an ordinary character.
        {"&#4294967361;", R},
        {"&#x100000041;", R},
        {"&#xFFFFFFFF;", R},
        {"&#x200041;", R},
        // Malformed: the parser would fail the whole reply, or jump ahead.
        {"&#X41;", R + "X41;"},
        {"a&#65", "a" + R},
        {"&#6 5;", R + " 5;"},
        {"&#-65;", R + "-65;"},
        {"&# 65;", R + " 65;"},
        {"&#x;", R},
        {"&#x41 ;", R + " ;"},
        // Control characters.
        {"&#4;", R},
        {"&#x1B;", R},
        {"&#127;", R},
        {"&#x85;", R},
        {"&#x9F;", R},
        // Well-formed references to allowed characters read as before.
        {"&#0000000065;", "A"},
        {"&#x0041;", "A"},
        {"&#x41;&#66;", "AB"},
        {"&#xA0;", "\xC2\xA0"},
        {"&#xfffd;", R},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&amp;#65;", "&#65;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(c.read, NameRead(c.written));
        EXPECT_EQ(c.read, MessageRead(c.written));
    }
    // A message shows it escaped (AServerMessageKeepsToOneLine).
    EXPECT_EQ("a\tb", NameRead("a&#x9;b"));
}

// Bytes that are no UTF-8 read as U+FFFD: the parser would step over the
// bytes a first byte announces, whatever they are.
TEST_F(CraftedReplies, BytesThatAreNoUtf8ReadAsReplacements)
{
    const std::string R = kReplacement;
    struct Case
    {
        const char* written;
        std::string read;
    } cases[] = {
        {"Caf\xE9.txt", "Caf" + R + ".txt"}, {"\xC0\xAF", R + R}, // an overlong '/'
        {"\xED\xA0\x80", R + R + R},                              // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R}, {"\xE2\x82", R + R}, {"\x80", R}, {"\xFF", R},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(c.read, NameRead(c.written));
        EXPECT_EQ(c.read, MessageRead(c.written));
    }
}

// A declaration opens a reply or stands nowhere; its own rules do not
// decide where the rest of the reply begins.
TEST_F(CraftedReplies, ADeclarationOnlyOpensAReply)
{
    struct Case
    {
        const char* what;
        std::string reply;
        int code;
    } cases[] = {
        {"plain", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><return>0</return></response>", 0},
        {"after blanks and a byte order mark",
         "\r\n\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<response><return>0</return></response>", 0},
        {"in capitals", "<?XML version=\"1.0\"?><response><return>0</return></response>", 0},
        {"with '>' in a value", "<?xml version=\"1.0\" x=\">\"?><response><return>0</return></response>", 0},
        {"never closed", "<?xml version=\"1.0\"<response><return>0</return></response>", -111},
        {"inside the root", "<response><?xml version=\"1.0\"?><return>0</return></response>", -111},
        {"after the root", "<response><return>0</return></response><?xml version=\"1.0\"?>", -111},
        {"other processing instructions", "<?style a?><response><?pi x?><return>0</return></response>", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CResponse result = Fresh();
        connection.ParseResult(c.reply, result);
        EXPECT_EQ(c.code, result.GetResultCode());
    }
}

// What a reference may not name does not pass raw either: in a name, a
// message and a CDATA section alike it reads as U+FFFD.
TEST_F(CraftedReplies, RawCharactersNoReferenceMayNameReadAsReplacements)
{
    const std::string R = kReplacement;
    struct Case
    {
        std::string written;
        std::string read;
    } cases[] = {
        {std::string("a\x01"
                     "b",
                     3),
         "a" + R + "b"},
        {std::string("a\0b", 3), "a" + R + "b"},
        {"a\x1B[31mb", "a" + R + "[31mb"},
        {"a\x7F"
         "b",
         "a" + R + "b"},
        {"a\xC2\x85"
         "b",
         "a" + R + "b"}, // NEL, a C1 control
        {"a\xC2\x9F"
         "b",
         "a" + R + "b"}, // the last C1 control
        {"a\xEF\xBF\xBE"
         "b",
         "a" + R + "b"}, // U+FFFE
        {"a\xEF\xBF\xBF"
         "b",
         "a" + R + "b"}, // U+FFFF
        {"a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"}, // U+00A0 is a character
        {"a\xEF\xBF\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b"}, // U+FFFD itself
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(c.read, NameRead(c.written));
        EXPECT_EQ(c.read, MessageRead(c.written));
        EXPECT_EQ(c.read, MessageRead("<![CDATA[" + c.written + "]]>"));
    }
}

// Callers show a server's message after texts of their own that hold line
// breaks: what control characters reach it are shown escaped, on one line,
// whichever reply carries it. The library's own texts keep their lines.
TEST_F(CraftedReplies, AServerMessageKeepsToOneLine)
{
    const std::string R = kReplacement;
    struct Case
    {
        std::string written;
        std::string shown;
    } cases[] = {
        {"one&#10;two", "one\\ntwo"},
        {"one&#13;&#10;two&#9;three", "one\\r\\ntwo\\tthree"},
        {"a&#x9;b", "a\\tb"},
        {"<![CDATA[one\r\ntwo\tthree]]>", "one\\r\\ntwo\\tthree"},
        // The parser condenses raw white space.
        {"one\n\ttwo", "one two"},
        {"one\x1B[2Jtwo&#27;", "one" + R + "[2Jtwo" + R},
        {"one\x7Ftwo&#127;", "one" + R + "two" + R},
        // Backslashes are the server's own text.
        {"C:\\new\\tab", "C:\\new\\tab"},
        {"caf\xC3\xA9 &#xA0;", "caf\xC3\xA9 \xC2\xA0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(c.shown, MessageRead(c.written));

        const std::string refusal = "<response><return>-3</return><message>" + c.written + "</message></response>";
        int count = 0;
        EXPECT_EQ(-3, List(refusal, count));
        EXPECT_EQ(c.shown, Str(response.GetResponseMessage()));
        CResponse published = Fresh();
        connection.ParsePublish(refusal, published);
        EXPECT_EQ(c.shown, Str(published.GetResponseMessage()));
    }

    CResponse refused = Fresh();
    connection.ParseAuthentication("<authentication result=\"failure\"><message>a&#10;b</message></authentication>",
                                   refused);
    EXPECT_EQ(-1, refused.GetResultCode());
    EXPECT_EQ("An error has occurred while attempting to authenticate with the server.\n"
              "Please check your username and password.",
              Str(refused.GetResponseMessage()));
}

TEST_F(CraftedReplies, ACdataSectionIsRepairedLikeAnyText)
{
    const std::string R = kReplacement;
    EXPECT_EQ("x" + R + "y" + R + R + "z", MessageRead("<![CDATA[x\xFFy\xC0\xAFz]]>"));
    // "&#1;" in a CDATA section is text, not a reference.
    EXPECT_EQ("&#1;<b>", MessageRead("<![CDATA[&#1;<b>]]>"));
}

// The parser looks every attribute up among the element's earlier ones: an
// element with more attributes than any reply has is refused before it
// reaches the parser, wherever it stands.
TEST_F(CraftedReplies, AnElementWithTooManyAttributesIsUnreadable)
{
    auto attributes = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        return text;
    };
    const int bound = XmlReplyScan::kMaxAttributes;
    struct Case
    {
        const char* name;
        int attributes;
        bool readable;
    } cases[] = {
        {"at the bound", bound, true},
        {"one past the bound", bound + 1, false},
        {"forty thousand", 40000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int count = 0;
        std::string root = "<directories" + attributes(c.attributes) + "><file name=\"a\"/></directories>";
        EXPECT_EQ(c.readable ? 200 : -111, List(root, count));
        // The item's name is one of its attributes.
        std::string item = "<directories><file name=\"a\"" + attributes(c.attributes - 1) + "/></directories>";
        EXPECT_EQ(c.readable ? 200 : -111, List(item, count));
        if (!c.readable)
        {
            EXPECT_STREQ(kUnparsable, response.GetResponseMessage());
        }
    }
}

// The reply readers, fed with reply texts: generic result, publish, listing,
// single-item look-up, user lists, login and account replies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "CServerConnection.h"

namespace
{

// Message every reader sets with -111 when the reply is not the XML it expects.
const char kUnparsable[] = "Unable to parse the XML response.";
// Message set with -14 when a listing, look-up or user list finds nothing.
const char kNotFound[] = "The specified resource could not be found.";
// Information placed in each fresh response; finding it afterwards shows the reader left that
// field alone.
const char kPrior[] = "left by the caller";

// Maps null to "<null>" so possibly null texts compare with EXPECT_EQ and print on failure.
std::string Str(const char* text)
{
    return text != nullptr ? text : "<null>";
}

// The readers are called directly with reply texts, so no request is sent and Connect never runs.
class Readers : public ::testing::Test
{
protected:
    // A response as a caller leaves it before an operation.
    CResponse Fresh() { return CResponse(PL_SUCCESS, nullptr, kPrior); }
    CServerConnection connection;
};

// One reply text and the code, message and information expected after reading it.
struct ResultCase
{
    const char* name;
    std::string reply;
    int code;
    const char* message;     // null: expect no message
    const char* information; // the information after reading
};

// The generic reader needs the root element response, in that exact case, holding a return element
// with a number; anything else is -111.
TEST_F(Readers, GenericResult)
{
    // A return number is read from its start, skipping blanks and ignoring what follows, so "
    // -20x" gives -20. A code without a message element keeps the code but sets the unparsable
    // message, while an empty message element gives no message. Only an empty body changes the
    // information.
    const std::vector<ResultCase> cases = {
        {"success with message", "<response><return>0</return><message>done</message></response>", 0, "done", kPrior},
        {"server refusal", "<response><return>-3</return><message>no such user</message></response>", -3,
         "no such user", kPrior},
        {"code without message", "<response><return>5</return></response>", 5, kUnparsable, kPrior},
        {"message element without text", "<response><return>1</return><message/></response>", 1, nullptr, kPrior},
        {"empty body", "", -111, kUnparsable, "The response was empty."},
        {"malformed", "<response><return>0</return>", -111, kUnparsable, kPrior},
        {"not xml", "Internal Server Error", -111, kUnparsable, kPrior},
        {"other root", "<directories/>", -111, kUnparsable, kPrior},
        {"no root element", "<?xml version=\"1.0\"?><!-- nothing -->", -111, kUnparsable, kPrior},
        {"return missing", "<response><message>hi</message></response>", -111, kUnparsable, kPrior},
        {"return without number", "<response><return/><message>ok</message></response>", -111, kUnparsable, kPrior},
        {"return with letters", "<response><return>ok</return><message>ok</message></response>", -111, kUnparsable,
         kPrior},
        {"number with blanks and trailing text", "<response><return> -20x</return><message>m</message></response>", -20,
         "m", kPrior},
        {"leading comment and declaration",
         "<?xml version=\"1.0\"?><!-- c --><response><!-- c --><return>0</return>"
         "<message>fine</message></response>",
         0, "fine", kPrior},
        {"case matters", "<Response><return>0</return><message>m</message></Response>", -111, kUnparsable, kPrior},
    };
    for (const ResultCase& c : cases)
    {
        // SCOPED_TRACE names the case in every failure reported during this pass.
        SCOPED_TRACE(c.name);
        // A new response per case, so nothing carries over from the one before.
        CResponse response = Fresh();
        connection.ParseResult(c.reply, response);
        // All three fields are checked, since a reader may set code and message while leaving
        // information alone.
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_EQ(Str(c.message), Str(response.GetResponseMessage()));
        EXPECT_EQ(Str(c.information), Str(response.GetResponseInformation()));
    }
}

// The publish reader builds a public address from a nonempty access key and sets code 200 whatever
// success code the reply had; with no key or an empty one it acts like the generic reader, and a
// refusal keeps its code even with a key.
TEST_F(Readers, Publish)
{
    // The service root fills the first segment of the public path, /parcelane/public/<key>.
    connection.SetServiceRoot("parcelane");
    const std::vector<ResultCase> cases = {
        {"access key", "<response><return>0</return><accesskey>K3y</accesskey></response>", 200, nullptr,
         "/parcelane/public/K3y"},
        // An address holds no control character, and still names the key.
        {"access key with control characters",
         "<response><return>0</return><accesskey>K&#10;e&#9;y</accesskey></response>", 200, nullptr,
         "/parcelane/public/K%0Ae%09y"},
        {"no access key", "<response><return>0</return><message>published</message></response>", 0, "published",
         kPrior},
        {"empty access key", "<response><return>0</return><accesskey/><message>m</message></response>", 0, "m", kPrior},
        {"refused with key", "<response><return>-5</return><accesskey>k</accesskey><message>no</message></response>",
         -5, "no", kPrior},
        {"no return", "<response><accesskey>k</accesskey></response>", -111, kUnparsable, kPrior},
        {"return without number", "<response><return/><accesskey>k</accesskey></response>", -111, kUnparsable, kPrior},
        {"other root", "<user/>", -111, kUnparsable, kPrior},
        {"unreadable", "<response>", -111, kUnparsable, kPrior},
    };
    for (const ResultCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CResponse response = Fresh();
        connection.ParsePublish(c.reply, response);
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_EQ(Str(c.message), Str(response.GetResponseMessage()));
        std::string information = Str(response.GetResponseInformation());
        std::string expected = c.information;
        // Only success builds an address; every other case leaves the information as Fresh set it.
        if (c.code == 200)
        {
            // Host and port come from Connect, which has not run here.
            ASSERT_GE(information.size(), expected.size());
            EXPECT_EQ(0u, information.find("http://"));
            // For the control-character case the newline and tab in the key must appear
            // percent-encoded as %0A and %09 at the end.
            EXPECT_EQ(expected, information.substr(information.size() - expected.size()));
        }
        else
        {
            EXPECT_EQ(expected, information);
        }
    }
}

// Three items: a folder with every field, a folder with only a few, and a file whose live text is
// not exactly true.
const char kListing[] = "<directories>"
                        "<directory name=\"docs\"><fullname>top/docs</fullname><size>0</size>"
                        "<modified>2008-03-15 13:45:30 0000</modified><created>2008-03-14 10:00:00 0000</created>"
                        "<accesstype>3</accesstype><publicurl>http://p/x</publicurl><live>true</live></directory>"
                        "<directory name=\"pics\"><fullname>top/pics</fullname><live>TRUE</live></directory>"
                        "<file name=\"a.txt\"><filetype>text/plain</filetype><fullname>top/a.txt</fullname>"
                        "<size>1234</size><live>true x</live></file>"
                        "</directories>";

TEST_F(Readers, ListingFillsOneRecordPerItem)
{
    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse response = Fresh();
    // "top" is the folder asked for; success gives 200, no message and one record per directory or
    // file element, in reply order.
    connection.ParseListing(kListing, "top", &nodes, &count, response);
    ASSERT_EQ(3, count);
    ASSERT_NE(nullptr, nodes);
    EXPECT_EQ(200, response.GetResultCode());
    EXPECT_EQ(nullptr, response.GetResponseMessage());

    EXPECT_STREQ("docs", nodes[0].GetDisplayName());
    // A folder's content type is the word directory, since the reply gives it no filetype.
    EXPECT_STREQ("directory", nodes[0].GetContentType());
    EXPECT_EQ(PL_RES_DIRECTORY, nodes[0].GetResourceType());
    EXPECT_STREQ("top/docs", nodes[0].GetURI());
    // The access type comes through as its number.
    EXPECT_EQ(3, nodes[0].GetAccessType());
    EXPECT_STREQ("http://p/x", nodes[0].GetPublicURL());
    EXPECT_TRUE(nodes[0].GetLive());
    long modified = 0, created = 0;
    // Expected times come from the same date reader, so the check holds in any local time zone.
    ASSERT_TRUE(CServerConnection::ParseServerDate("2008-03-15 13:45:30 0000", modified));
    ASSERT_TRUE(CServerConnection::ParseServerDate("2008-03-14 10:00:00 0000", created));
    EXPECT_EQ(modified, nodes[0].GetLastModified());
    EXPECT_EQ(created, nodes[0].GetCreationDate());
    // The time is kept to the minute; its second stands beside it.
    EXPECT_EQ(30, nodes[0].GetLastModifiedSecond());
    EXPECT_EQ(0, nodes[1].GetLastModifiedSecond());
    // The copy constructor carries the separate second field too.
    CResourceNode copy(nodes[0]);
    EXPECT_EQ(30, copy.GetLastModifiedSecond());

    EXPECT_STREQ("pics", nodes[1].GetDisplayName());
    EXPECT_EQ(PL_RES_DIRECTORY, nodes[1].GetResourceType());
    EXPECT_FALSE(nodes[1].GetLive());       // "TRUE" is not "true"
    EXPECT_EQ(1, nodes[1].GetAccessType()); // missing: default kept
    // A missing modified date reads as 0.
    EXPECT_EQ(0, nodes[1].GetLastModified());

    EXPECT_STREQ("a.txt", nodes[2].GetDisplayName());
    EXPECT_EQ(PL_RES_FILE, nodes[2].GetResourceType());
    EXPECT_STREQ("text/plain", nodes[2].GetContentType());
    EXPECT_STREQ("top/a.txt", nodes[2].GetURI());
    EXPECT_EQ(1234, nodes[2].GetContentLength());
    EXPECT_FALSE(nodes[2].GetLive()); // only exactly "true"
    delete[] nodes;
}

struct ListingCase
{
    const char* name;
    std::string reply;
    int code;
    int count;                      // expected count; -1: untouched
    std::vector<const char*> names; // display names of the records
    const char* message;
};

// An empty listing, even one holding only a comment, is -14 with the not-found message, the folder
// path as information and a count of 0; a response root passes its code and message through;
// unreadable text is -111; in those last two the count is not written.
TEST_F(Readers, ListingOutcomes)
{
    const std::vector<ListingCase> cases = {
        {"comment after items",
         "<directories><directory name=\"a\"/><file name=\"b\"/><!-- end --></directories>",
         200,
         2,
         {"a", "b"},
         nullptr},
        {"comment and text before items",
         "<directories><!-- first -->text<directory name=\"a\"/>more<file name=\"b\"/>"
         "</directories>",
         200,
         2,
         {"a", "b"},
         nullptr},
        {"empty folder", "<directories/>", -14, 0, {}, kNotFound},
        {"only a comment", "<directories><!-- none --></directories>", -14, 0, {}, kNotFound},
        {"service error", "<response><return>-20</return><message>denied</message></response>", -20, -1, {}, "denied"},
        {"unreadable", "<directories><directory name=\"a\">", -111, -1, {}, kUnparsable},
        {"no root", "<!-- nothing -->", -111, -1, {}, kUnparsable},
    };
    for (const ListingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CResourceNode* nodes = nullptr;
        // Starts at -1 so a reader that leaves the count alone shows as -1.
        int count = -1;
        CResponse response = Fresh();
        connection.ParseListing(c.reply, "some/folder", &nodes, &count, response);
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(Str(c.message), Str(response.GetResponseMessage()));
        if (c.code == -14)
        {
            // The not-found information is the folder path exactly as passed in.
            EXPECT_STREQ("some/folder", response.GetResponseInformation());
        }
        // An array exists exactly when records were expected; failures and empty folders hand out
        // null.
        ASSERT_EQ(c.names.empty(), nodes == nullptr);
        for (size_t i = 0; i < c.names.size(); ++i)
        {
            EXPECT_STREQ(c.names[i], nodes[i].GetDisplayName());
            // No record of a listing carries a null text.
            EXPECT_NE(nullptr, nodes[i].GetURI());
            EXPECT_NE(nullptr, nodes[i].GetContentType());
            EXPECT_NE(nullptr, nodes[i].GetPublicURL());
        }
        // delete[] on null does nothing, so every case can free unconditionally.
        delete[] nodes;
    }
}

// A requested path, the reply listing its folder, and the code, content type and size expected for
// the item found.
struct LookUpCase
{
    const char* name;
    std::string path;
    std::string reply;
    int code;
    const char* contentType;
    int size;
};

// The item is the one whose name equals the last segment of the path exactly, case included; of
// several equal names the later wins, so in the second case the directory of size 9 replaces the
// file of size 1.
TEST_F(Readers, ResourceInfoFindsTheNamedItem)
{
    const std::vector<LookUpCase> cases = {
        {"same case wins over capitals", "top/Report.txt",
         "<directories><file name=\"REPORT.TXT\"><filetype>x/upper</filetype><size>1</size></file>"
         "<file name=\"Report.txt\"><filetype>text/plain</filetype><size>2</size></file>"
         "</directories>",
         200, "text/plain", 2},
        {"later duplicate wins", "a",
         "<directories><file name=\"a\"><size>1</size></file><!-- c -->"
         "<directory name=\"a\"><size>9</size></directory></directories>",
         200, "directory", 9},
        {"leading comment does not hide it", "x/y", "<directories><!-- c --><directory name=\"y\"/></directories>", 200,
         "directory", 0},
        {"missing", "x/none", "<directories><file name=\"other\"/></directories>", -14, nullptr, 0},
        {"service error", "x/y", "<response><return>-7</return><message>m</message></response>", -7, nullptr, 0},
        {"unreadable", "x/y", "", -111, nullptr, 0},
    };
    for (const LookUpCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CResourceNode node;
        CResponse response = Fresh();
        // The reader writes into the given node instead of handing out an array.
        connection.ParseResourceInfo(c.reply, c.path, node, response);
        EXPECT_EQ(c.code, response.GetResultCode());
        if (c.code == 200)
        {
            EXPECT_EQ(c.path, Str(node.GetURI())); // the requested path, not fullname
            EXPECT_STREQ(c.contentType, node.GetContentType());
            // A directory without a size element reads as length 0, as in the comment case.
            EXPECT_EQ(c.size, node.GetContentLength());
        }
        else
        {
            // On any failure the node keeps its null URI.
            EXPECT_EQ(nullptr, node.GetURI());
        }
        if (c.code == -14)
        {
            EXPECT_STREQ(kNotFound, response.GetResponseMessage());
            // Not found puts the requested path, not its folder, in the information.
            EXPECT_EQ(c.path, Str(response.GetResponseInformation()));
        }
    }
}

// Partner users come only from file elements; the user element between them makes no record, and
// fields a record lacks read as empty texts rather than null.
TEST_F(Readers, PartnerUsersMakeRecordsOnlyFromUserElements)
{
    const std::string reply = "<users><!-- partners -->"
                              "<file><userid>bob</userid><firstname>Bob</firstname><lastname>Baker</lastname>"
                              "<emailid>bob@example.test</emailid><address>Road 2</address></file>"
                              "<user><userid>ignored</userid></user>"
                              "<file><!-- c --><userid>carol</userid><emailid/></file>"
                              "</users>";
    CUserNode* users = nullptr;
    int count = 0;
    CResponse response = Fresh();
    connection.ParsePartnerUsers(reply, &users, &count, response);
    // Two records from three child elements.
    ASSERT_EQ(2, count);
    ASSERT_NE(nullptr, users);
    EXPECT_EQ(200, response.GetResultCode());
    EXPECT_STREQ("bob", users[0].GetUserId());
    EXPECT_STREQ("Bob", users[0].GetFirstName());
    EXPECT_STREQ("Baker", users[0].GetLastName());
    EXPECT_STREQ("bob@example.test", users[0].GetEmailId());
    EXPECT_STREQ("Road 2", users[0].GetAddress());
    EXPECT_STREQ("carol", users[1].GetUserId());
    EXPECT_STREQ("", users[1].GetEmailId());
    EXPECT_STREQ("", users[1].GetFirstName());
    delete[] users;
}

struct UserListCase
{
    const char* name;
    bool partners; // partner list or users of an item
    std::string reply;
    int code;
    int count; // -1: untouched
    const char* message;
};

// Neither user reader hands out an array when it finds no records; no users is -14 with count 0,
// and unlike a listing no path goes into the information, which keeps the caller's text.
TEST_F(Readers, UserListOutcomes)
{
    const std::vector<UserListCase> cases = {
        {"no partners", true, "<users/>", -14, 0, kNotFound},
        {"only other elements", true, "<users><user/></users>", -14, 0, kNotFound},
        {"partner list error", true, "<response><return>-9</return><message>m</message></response>", -9, -1, "m"},
        {"partner list unreadable", true, "<users>", -111, -1, kUnparsable},
        {"nobody on item", false, "<resource><!-- c --></resource>", -14, 0, kNotFound},
        {"item list error", false, "<response><return>-2</return><message>x</message></response>", -2, -1, "x"},
        {"item list unreadable", false, "", -111, -1, kUnparsable},
    };
    for (const UserListCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CUserNode* users = nullptr;
        int count = -1;
        CResponse response = Fresh();
        // The flag picks the reader, since the two read differently rooted replies: users for
        // partners, resource for an item.
        if (c.partners)
            connection.ParsePartnerUsers(c.reply, &users, &count, response);
        else
            connection.ParseUsersOnResource(c.reply, &users, &count, response);
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(nullptr, users);
        EXPECT_EQ(Str(c.message), Str(response.GetResponseMessage()));
        EXPECT_STREQ(kPrior, response.GetResponseInformation());
    }
}

// Each entry element gives one record: its user attribute becomes the user id and its accessurl
// the address; other elements and comments are skipped, and a missing attribute reads as empty.
TEST_F(Readers, UsersOnResourceReadTheEntryAttributes)
{
    const std::string reply = "<resource><entry user=\"bob\" accessurl=\"http://h/shared/bob\"/><!-- c -->"
                              "<other user=\"x\"/><entry user=\"carol\"/></resource>";
    CUserNode* users = nullptr;
    int count = 0;
    CResponse response = Fresh();
    connection.ParseUsersOnResource(reply, &users, &count, response);
    // The other element, despite its user attribute, makes no record.
    ASSERT_EQ(2, count);
    EXPECT_EQ(200, response.GetResultCode());
    EXPECT_STREQ("bob", users[0].GetUserId());
    EXPECT_STREQ("http://h/shared/bob", users[0].GetAddress());
    EXPECT_STREQ("carol", users[1].GetUserId());
    EXPECT_STREQ("", users[1].GetAddress());
    EXPECT_STREQ("", users[1].GetFirstName());
    delete[] users;
}

// A service may escape every non-ASCII character as a reference, with or
// without an XML declaration: each reference becomes the character it
// names, in UTF-8, in attributes and texts alike; one that names no XML
// character becomes U+FFFD, which no code page check lets through as a
// name, instead of a NUL that cuts the name short or nothing at all.
TEST_F(Readers, CharacterReferencesReadAsTheCharactersTheyName)
{
    // U+FFFD in UTF-8, the text any reference naming no valid character becomes.
    const std::string kReplacement = "\xEF\xBF\xBD";
    // Decimal and hexadecimal forms give the same bytes; a reference above U+FFFF yields four
    // bytes; raw UTF-8 passes through; &amp;#47; is decoded once only and leaves the literal
    // &#47;; zero, an empty number, a surrogate, a value past U+10FFFF and a number too long to
    // hold all give U+FFFD.
    struct Case
    {
        const char* written; // as the reply writes the name
        std::string read;    // the name read, UTF-8
    } cases[] = {
        {"Caf&#233;.txt", "Caf\xC3\xA9.txt"},
        {"Caf&#xE9;.txt", "Caf\xC3\xA9.txt"},
        {"a&#x12F;b", "a\xC4\xAF"
                      "b"},
        {"&#x12E;&#x12E;", "\xC4\xAE\xC4\xAE"},
        {"&#xFF0E;&#xFF0E;", "\xEF\xBC\x8E\xEF\xBC\x8E"},
        {"a&#xFF0F;b", "a\xEF\xBC\x8F"
                       "b"},
        {"&#x1F600;.txt", "\xF0\x9F\x98\x80.txt"},
        {"Caf\xC3\xA9 raw.txt", "Caf\xC3\xA9 raw.txt"},
        {"a&#x2F;b", "a/b"}, // a slash, for the name checks to refuse
        {"a&#47;b", "a/b"},
        {"a&amp;#47;b", "a&#47;b"},
        {"a&#0;b", "a" + kReplacement + "b"},
        {"a&#x0;b", "a" + kReplacement + "b"},
        {"a&#;b", "a" + kReplacement + "b"},
        {"a&#xD800;b", "a" + kReplacement + "b"},
        {"a&#x110000;b", "a" + kReplacement + "b"},
        {"a&#99999999999999999999;b", "a" + kReplacement + "b"},
    };
    // No declaration, one naming UTF-8, and one naming no encoding; each must give the same
    // result.
    const char* const declarations[] = {"", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\"?>"};
    for (const Case& c : cases)
    {
        for (const char* declaration : declarations)
        {
            SCOPED_TRACE(std::string(c.written) + " after \"" + declaration + "\"");
            CResourceNode* nodes = nullptr;
            int count = 0;
            CResponse response = Fresh();
            // The name goes both into an attribute and into element text, and the URI keeps the
            // /u/ prefix around the decoded part.
            connection.ParseListing(std::string(declaration) + "<directories><file name=\"" + c.written +
                                        "\"><fullname>/u/" + c.written + "</fullname></file></directories>",
                                    "", &nodes, &count, response);
            ASSERT_EQ(1, count);
            ASSERT_NE(nullptr, nodes);
            EXPECT_EQ(c.read, Str(nodes[0].GetDisplayName()));
            EXPECT_EQ("/u/" + c.read, Str(nodes[0].GetURI()));
            delete[] nodes;

            CUserNode* users = nullptr;
            // The user reader checks the same decoding in two attributes.
            connection.ParseUsersOnResource(std::string(declaration) + "<resource><entry user=\"" + c.written +
                                                "\" accessurl=\"http://h/shared/" + c.written + "\"/></resource>",
                                            &users, &count, response);
            ASSERT_EQ(1, count);
            ASSERT_NE(nullptr, users);
            EXPECT_EQ(c.read, Str(users[0].GetUserId()));
            EXPECT_EQ("http://h/shared/" + c.read, Str(users[0].GetAddress()));
            delete[] users;

            // Reset because the user reader set code 200 on this response; the message must come
            // from ParseResult alone.
            response = Fresh();
            connection.ParseResult(std::string(declaration) + "<response><return>0</return><message>" + c.written +
                                       "</message></response>",
                                   response);
            EXPECT_EQ(c.read, Str(response.GetResponseMessage()));
        }
    }
}

// Only references are rewritten: a comment or a CDATA section keeps its
// text, and a reference cut short reads as U+FFFD like any other that
// names no character.
TEST_F(Readers, CharacterReferencesInCommentsAndCdataStay)
{
    CResponse response = Fresh();
    connection.ParseResult("<response><!-- &#0; --><return>0</return><message><![CDATA[&#0;&#233;]]></message>"
                           "</response>",
                           response);
    EXPECT_EQ(0, response.GetResultCode());
    // The CDATA text comes through verbatim, references included, and the reference inside the
    // comment leaves the return code alone.
    EXPECT_EQ("&#0;&#233;", Str(response.GetResponseMessage()));

    response = Fresh();
    connection.ParseResult("<response><return>0</return><message>&#0</message></response>", response);
    EXPECT_EQ(0, response.GetResultCode());
    EXPECT_EQ("\xEF\xBF\xBD", Str(response.GetResponseMessage())) << "a reference without its ';'";
}

// Code 200 needs the result attribute to be exactly success and a sessionid element, even an empty
// one; another result, capitals or no attribute is -1 with the refusal text, while success without
// sessionid is -111. The information is never changed.
TEST_F(Readers, Authentication)
{
    const char* refused = "An error has occurred while attempting to authenticate with the server.\n"
                          "Please check your username and password.";
    const std::vector<ResultCase> cases = {
        {"success", "<authentication result=\"success\"><sessionid>s1</sessionid></authentication>", 200, nullptr,
         kPrior},
        {"success after a comment", "<authentication result=\"success\"><!-- c --><user/><sessionid/></authentication>",
         200, nullptr, kPrior},
        {"failure", "<authentication result=\"failure\"><sessionid/></authentication>", -1, refused, kPrior},
        {"result in capitals", "<authentication result=\"SUCCESS\"><sessionid/></authentication>", -1, refused, kPrior},
        {"no result attribute", "<authentication><sessionid/></authentication>", -1, refused, kPrior},
        {"success without session", "<authentication result=\"success\"/>", -111, kUnparsable, kPrior},
        {"other root", "<response><return>0</return></response>", -111, kUnparsable, kPrior},
        {"unreadable", "", -111, kUnparsable, kPrior},
    };
    for (const ResultCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CResponse response = Fresh();
        connection.ParseAuthentication(c.reply, response);
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_EQ(Str(c.message), Str(response.GetResponseMessage()));
        // STREQ suffices here since every case expects the non-null prior text.
        EXPECT_STREQ(c.information, response.GetResponseInformation());
    }
}

// Each known element of the user reply lands in its field; unknown elements and comments are
// skipped.
TEST_F(Readers, UserPropertiesApplyKnownElements)
{
    const std::string reply = "<user><!-- account --><created>2008-03-15 13:45:30 0000</created>"
                              "<firstname>Alice</firstname><lastname>Able</lastname><email>alice@example.test</email>"
                              "<address/><unknown>x</unknown>"
                              "<quota><!-- c --><maximum>6000000000</maximum><used_space>12</used_space>"
                              "<bandwidth>300</bandwidth><used_bandwidth>4</used_bandwidth></quota>"
                              "<resources><folders>3</folders><livefolders>1</livefolders><files>7</files></resources>"
                              "</user>";
    CUserProperties properties;
    CResponse response = Fresh();
    connection.ParseUserProperties(reply, properties, response);
    EXPECT_EQ(200, response.GetResultCode());
    long created = 0;
    ASSERT_TRUE(CServerConnection::ParseServerDate("2008-03-15 13:45:30 0000", created));
    EXPECT_EQ(created, properties.GetCreationDate());
    EXPECT_STREQ("Alice", properties.GetFirstName());
    EXPECT_STREQ("Able", properties.GetLastName());
    EXPECT_STREQ("alice@example.test", properties.GetEmailid());
    // An empty address element reads as an empty text.
    EXPECT_STREQ("", properties.GetAddress());
    // The storage maximum lies beyond the 32-bit range and is read whole.
    EXPECT_EQ(6000000000L, properties.GetMaxStorageQuota());
    EXPECT_EQ(12L, properties.GetUsedStorageQuota());
    EXPECT_EQ(300L, properties.GetMaxBandwidthQuota());
    EXPECT_EQ(4L, properties.GetUsedBandwidthQuota());
    EXPECT_EQ(3L, properties.GetTotalFolders());
    EXPECT_EQ(1L, properties.GetTotalLiveFolders());
    EXPECT_EQ(7L, properties.GetTotalFiles());
}

// Fields the reply lacks keep their earlier values; a created date missing its fourth part is
// refused, so the old date of 1 stays.
TEST_F(Readers, UserPropertiesKeepWhatTheReplyLacks)
{
    // Distinct starting values, creation date 1, four texts, quotas 10 to 40 and counts 1 to 3, so
    // any field overwritten by mistake shows.
    CUserProperties properties(1L, "Old", "Name", "old@example.test", "Old Road", 10L, 20L, 30L, 40L, 1, 2, 3);
    CResponse response = Fresh();
    connection.ParseUserProperties("<user><firstname>New</firstname><quota><maximum>99</maximum></quota>"
                                   "<created>2008-03-15 13:45:30</created></user>",
                                   properties, response);
    EXPECT_EQ(200, response.GetResultCode());
    EXPECT_STREQ("New", properties.GetFirstName());
    EXPECT_EQ(99L, properties.GetMaxStorageQuota());
    EXPECT_EQ(1L, properties.GetCreationDate()); // date without its fourth part is rejected
    EXPECT_STREQ("Name", properties.GetLastName());
    EXPECT_EQ(20L, properties.GetUsedStorageQuota());
    EXPECT_EQ(3L, properties.GetTotalFiles());

    // A different root, an empty body and an unfinished element are each unparsable.
    for (const char* bad : {"<response><return>0</return></response>", "", "<user>"})
    {
        SCOPED_TRACE(bad);
        CResponse refused = Fresh();
        connection.ParseUserProperties(bad, properties, refused);
        EXPECT_EQ(-111, refused.GetResultCode());
        EXPECT_STREQ(kUnparsable, refused.GetResponseMessage());
    }
}

// Saves TZ before each test and restores it, or removes it if it was unset, afterwards; tzset then
// makes the C library reread the zone so later tests see the original.
class ServerDates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        if (m_hadZone)
            m_zone = zone;
    }
    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool m_hadZone = false;
    std::string m_zone;
};

// Every zone gives the same count, so the reading does not depend on TZ: 13:45:30 under UTC-1
// still reads as 1205588700. Seconds are dropped, so 13:45:59 gives the same value as 13:45:00;
// the value of the fourth part does not change the result, and a double blank before it is
// accepted.
TEST_F(ServerDates, ReadInTheLocalStandardTimeWithoutSeconds)
{
    struct ZoneCase
    {
        const char* zone; // POSIX TZ: the offset is west of UTC
        const char* text;
        long expected;
    };
    // 2008-03-15 13:45:00 UTC is 1205588700.
    const std::vector<ZoneCase> cases = {
        {"UTC-1", "2008-03-15 13:45:30 0000", 1205588700L}, // one hour east: 14:45 local
        {"UTC0", "2008-03-15 13:45:59 1234", 1205588700L},
        {"UTC+5", "2008-03-15 13:45:00 0000", 1205588700L},
        {"UTC-1", "2008-03-15 13:45:30  0000", 1205588700L},
    };
    for (const ZoneCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        setenv("TZ", c.zone, 1);
        // -5 would show an output that a successful read failed to write.
        long seconds = -5;
        ASSERT_TRUE(CServerConnection::ParseServerDate(c.text, seconds));
        EXPECT_EQ(c.expected, seconds);
    }
}

TEST_F(ServerDates, IncompleteTextsAreRejected)
{
    // A missing fourth part, a date alone, empty text, a word and slashes instead of dashes are
    // all refused.
    for (const char* text : {"2008-03-15 13:45:30", "2008-03-15", "", "yesterday", "2008/03/15 13:45:30 0000"})
    {
        SCOPED_TRACE(text);
        long seconds = 77;
        EXPECT_FALSE(CServerConnection::ParseServerDate(text, seconds));
        // A refused text leaves the output as it was.
        EXPECT_EQ(77, seconds);
    }
    long seconds = 77;
    // A null text is refused as well.
    EXPECT_FALSE(CServerConnection::ParseServerDate(nullptr, seconds));
}

} // namespace

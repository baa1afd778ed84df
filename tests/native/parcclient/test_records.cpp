// The exported records: defaults, deep copies, the text setters' rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CException.h"
#include "ParcClient.h"

namespace
{

TEST(ResponseRecord, DefaultIsSuccessWithoutTexts)
{
    CResponse response;
    EXPECT_EQ(PL_SUCCESS, response.GetResultCode());
    EXPECT_EQ(nullptr, response.GetResponseMessage());
    EXPECT_EQ(nullptr, response.GetResponseInformation());
    EXPECT_FALSE(response.IsLocalFailure());
}

// The source is heap-allocated and deleted before any check, so a copy that shared the source's
// text buffers would be reading freed memory; the address comparison below also requires each copy
// to hold its own buffer.
TEST(ResponseRecord, CopyOutlivesItsSource)
{
    CResponse* source = new CResponse(PL_GENERAL_FAILURE, "what failed", "why");
    source->SetLocalFailure(true);
    CResponse copied(*source);
    CResponse assigned;
    assigned = *source;
    // Kept only for the address comparison; it is never dereferenced after the delete.
    const char* sourceMessage = source->GetResponseMessage();
    delete source;
    // The copy constructor and copy assignment go through the same checks, so each must carry all
    // four values, including the local-failure flag.
    for (const CResponse* copy : {&copied, &assigned})
    {
        EXPECT_EQ(PL_GENERAL_FAILURE, copy->GetResultCode());
        EXPECT_STREQ("what failed", copy->GetResponseMessage());
        EXPECT_STREQ("why", copy->GetResponseInformation());
        EXPECT_NE(sourceMessage, copy->GetResponseMessage());
        EXPECT_TRUE(copy->IsLocalFailure());
    }
}

// For a response, a null text reads back as null; the node and user records checked further down
// instead read back an empty text after a null argument.
TEST(ResponseRecord, NullTextClearsTheField)
{
    CResponse response(PL_SUCCESS, "message", "information");
    response.SetResponseMessage(nullptr);
    response.SetResponseInformation(nullptr);
    EXPECT_EQ(nullptr, response.GetResponseMessage());
    EXPECT_EQ(nullptr, response.GetResponseInformation());
}

// Both steps hand a setter its own current text. A setter that released the old buffer before
// copying would then copy from freed memory.
TEST(ResponseRecord, SelfAssignmentAndOwnTextKeepTheValues)
{
    // -3 is not one of the named result codes; the test expects it to be stored and returned
    // unchanged.
    CResponse response(static_cast<PL_ResultCode>(-3), "kept message", "kept information");
    CResponse& same = response;
    response = same;
    response.SetResponseMessage(response.GetResponseMessage());
    response.SetResponseInformation(response.GetResponseInformation());
    EXPECT_EQ(-3, response.GetResultCode());
    EXPECT_STREQ("kept message", response.GetResponseMessage());
    EXPECT_STREQ("kept information", response.GetResponseInformation());
}

// An exception copy carries both parts: the response (code and texts) and where it was raised
// (source, function and line). An empty function text must read back as "" rather than null.
TEST(ExceptionRecord, CopyCarriesResponseAndPlace)
{
    CException raised(PL_RESOURCE_NOT_FOUND, "message", "information", "CServerConnection", "", 42);
    CException copy(raised);
    EXPECT_EQ(PL_RESOURCE_NOT_FOUND, copy.GetResultCode());
    EXPECT_STREQ("message", copy.GetResponseMessage());
    EXPECT_STREQ("information", copy.GetResponseInformation());
    EXPECT_STREQ("CServerConnection", copy.GetSourceFile());
    EXPECT_STREQ("", copy.GetFunction());
    EXPECT_EQ(42, copy.GetLine());
    CResponse response = copy.GetResponse();
    EXPECT_STREQ("information", response.GetResponseInformation());
    // Changing the copy's message must leave the original's message as it was, so each exception
    // owns its own texts.
    copy.SetResponseMessage("replaced");
    EXPECT_STREQ("message", raised.GetResponseMessage());
}

// Default node: every text is null, the dates and length are zero, the access type is 1, the type
// is a file, and it is not live.
TEST(ResourceNodeRecord, DefaultsAndValueConstructor)
{
    CResourceNode empty;
    EXPECT_EQ(nullptr, empty.GetURI());
    EXPECT_EQ(nullptr, empty.GetContentType());
    EXPECT_EQ(nullptr, empty.GetDisplayName());
    EXPECT_EQ(nullptr, empty.GetPublicURL());
    EXPECT_EQ(0, empty.GetCreationDate());
    EXPECT_EQ(0, empty.GetLastModified());
    EXPECT_EQ(1, empty.GetAccessType());
    EXPECT_EQ(0, empty.GetContentLength());
    EXPECT_EQ(PL_RES_FILE, empty.GetResourceType());
    EXPECT_FALSE(empty.GetLive());

    // Argument order as the checks read it: type, display name, length, last modified, creation
    // date, content type, URI, access type, public URL, live. Last modified comes before the
    // creation date, so 1000 and 900 land crosswise from the getter order.
    CResourceNode node(PL_RES_DIRECTORY, "docs", 12, 1000L, 900L, "directory", "a/docs", 3, nullptr, true);
    EXPECT_EQ(PL_RES_DIRECTORY, node.GetResourceType());
    EXPECT_STREQ("docs", node.GetDisplayName());
    EXPECT_EQ(12, node.GetContentLength());
    EXPECT_EQ(1000L, node.GetLastModified());
    EXPECT_EQ(900L, node.GetCreationDate());
    EXPECT_STREQ("directory", node.GetContentType());
    EXPECT_STREQ("a/docs", node.GetURI());
    EXPECT_EQ(3, node.GetAccessType());
    EXPECT_STREQ("", node.GetPublicURL()); // null argument stores an empty text
    EXPECT_TRUE(node.GetLive());
}

// The source's display name is changed only after both copies exist. Both copies must still report
// "a.txt", which shows they do not point into the source.
TEST(ResourceNodeRecord, CopiesAreDeepAndComplete)
{
    CResourceNode source(PL_RES_FILE, "a.txt", 5, 20L, 10L, "text/plain", "x/a.txt", 3, "http://h/p", true);
    CResourceNode copied(source);
    CResourceNode assigned;
    assigned = source;
    source.SetDisplayName("changed");
    for (const CResourceNode* copy : {&copied, &assigned})
    {
        EXPECT_STREQ("a.txt", copy->GetDisplayName());
        EXPECT_STREQ("text/plain", copy->GetContentType());
        EXPECT_STREQ("x/a.txt", copy->GetURI());
        EXPECT_STREQ("http://h/p", copy->GetPublicURL());
        EXPECT_EQ(3, copy->GetAccessType());
        EXPECT_TRUE(copy->GetLive());
        EXPECT_EQ(5, copy->GetContentLength());
        EXPECT_EQ(20L, copy->GetLastModified());
        EXPECT_EQ(10L, copy->GetCreationDate());
    }
}

// Each text field of each record: a null argument reads back as an empty
// text, and the field's own text can be set again without harm.
struct TextField
{
    // Shown by SCOPED_TRACE, so a failure names the record type and the field.
    const char* name;
    // Type-erased accessors let one loop check fields of different record types. The record
    // pointer must point at the type the macro's lambdas cast to.
    void (*set)(void* record, const char* text);
    const char* (*get)(const void* record);
};

// Builds a TextField from a record type and a field suffix. Its name is "Type::Name", and its
// captureless lambdas call SetName and GetName; being captureless is what lets them convert to the
// plain function pointers.
#define FIELD(Type, Name)                                                                                              \
    TextField                                                                                                          \
    {                                                                                                                  \
#Type "::" #Name,                                                                 \
                [](void* r, const char* t) { static_cast<Type*>(r)->Set##Name(t); },              \
                [](const void* r) { return static_cast<const Type*>(r)->Get##Name(); }                                    \
    }

// Each field gets a fresh default record, so one field's checks cannot leak into the next.
template <typename Record> void CheckTextFields(const std::vector<TextField>& fields)
{
    for (const TextField& field : fields)
    {
        SCOPED_TRACE(field.name);
        Record record;
        field.set(&record, nullptr);
        // Unlike the default state (null), a null set stores an empty text.
        EXPECT_STREQ("", field.get(&record));
        field.set(&record, "first value");
        // Same self-copy hazard as in the response test: the getter's pointer is passed straight
        // back into the setter.
        field.set(&record, field.get(&record));
        EXPECT_STREQ("first value", field.get(&record));
        Record copy(record);
        EXPECT_STREQ("first value", field.get(&copy));
        // Equal text at a different address shows that the copy constructor duplicated the text
        // rather than sharing it.
        EXPECT_NE(field.get(&record), field.get(&copy));
    }
}

TEST(RecordTextSetters, NullStoresEmptyAndOwnTextIsSafe)
{
    CheckTextFields<CResourceNode>({FIELD(CResourceNode, URI), FIELD(CResourceNode, ContentType),
                                    FIELD(CResourceNode, DisplayName), FIELD(CResourceNode, PublicURL)});
    // Field suffixes are pasted as written, so CUserNode's EmailId and CUserProperties' Emailid
    // must match their real getter and setter names.
    CheckTextFields<CUserNode>({FIELD(CUserNode, UserId), FIELD(CUserNode, FirstName), FIELD(CUserNode, LastName),
                                FIELD(CUserNode, EmailId), FIELD(CUserNode, Address)});
    CheckTextFields<CUserProperties>({FIELD(CUserProperties, FirstName), FIELD(CUserProperties, LastName),
                                      FIELD(CUserProperties, Emailid), FIELD(CUserProperties, Address)});
}

// A null address given to the value constructor reads back as "" after assignment. A default user
// keeps null texts, as the last two checks show.
TEST(UserNodeRecord, ValueConstructorAndAssignment)
{
    CUserNode user("bob", "Bob", "Baker", "bob@example.test", nullptr);
    CUserNode other;
    other = user;
    EXPECT_STREQ("bob", other.GetUserId());
    EXPECT_STREQ("Bob", other.GetFirstName());
    EXPECT_STREQ("Baker", other.GetLastName());
    EXPECT_STREQ("bob@example.test", other.GetEmailId());
    EXPECT_STREQ("", other.GetAddress());
    CUserNode empty;
    EXPECT_EQ(nullptr, empty.GetUserId());
    EXPECT_EQ(nullptr, empty.GetAddress());
}

TEST(UserPropertiesRecord, DefaultHasZeroNumbersAndNullTexts)
{
    CUserProperties properties;
    EXPECT_EQ(0, properties.GetCreationDate());
    EXPECT_EQ(0, properties.GetMaxStorageQuota());
    EXPECT_EQ(0, properties.GetUsedStorageQuota());
    EXPECT_EQ(0, properties.GetMaxBandwidthQuota());
    EXPECT_EQ(0, properties.GetUsedBandwidthQuota());
    EXPECT_EQ(0, properties.GetTotalFolders());
    EXPECT_EQ(0, properties.GetTotalLiveFolders());
    EXPECT_EQ(0, properties.GetTotalFiles());
    EXPECT_EQ(nullptr, properties.GetFirstName());
    EXPECT_EQ(nullptr, properties.GetEmailid());
}

// 5 × 1024³ = 5,368,709,120, which is larger than 2³², so the max storage quota must come back
// through GetMaxStorageQuota without truncation.
TEST(UserPropertiesRecord, ValuesSurviveCopyAndReadBackAsLong)
{
    const long big = 5L * 1024 * 1024 * 1024; // beyond 32 bits
    // Argument order: creation date, first name, last name, email, address, max storage, used
    // storage, max bandwidth, used bandwidth, total folders, live folders, files.
    CUserProperties properties(77L, "Alice", "Able", "alice@example.test", "Street 1", big, 2L, 3L, 4L, 5, 6, 7);
    CUserProperties copy;
    copy = properties;
    EXPECT_EQ(77L, copy.GetCreationDate());
    EXPECT_STREQ("Alice", copy.GetFirstName());
    EXPECT_STREQ("Able", copy.GetLastName());
    EXPECT_STREQ("alice@example.test", copy.GetEmailid());
    EXPECT_STREQ("Street 1", copy.GetAddress());
    EXPECT_EQ(big, copy.GetMaxStorageQuota());
    EXPECT_EQ(2L, copy.GetUsedStorageQuota());
    EXPECT_EQ(3L, copy.GetMaxBandwidthQuota());
    EXPECT_EQ(4L, copy.GetUsedBandwidthQuota());
    EXPECT_EQ(5L, copy.GetTotalFolders());
    EXPECT_EQ(6L, copy.GetTotalLiveFolders());
    // The file total is read into a long first, so the check compares it as a long value of 7.
    long files = copy.GetTotalFiles();
    EXPECT_EQ(7L, files);
}

} // namespace

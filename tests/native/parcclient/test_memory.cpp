// Exhausted memory: the library allocates its texts and record arrays with
// nothrow array new, which this program can make fail on demand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "CException.h"
#include "CServerConnection.h"

namespace
{
// Nothrow array allocations of at least this size fail.
std::size_t g_refuseFrom = static_cast<std::size_t>(-1);
} // namespace

// Replaces the nothrow array new for the whole program: any request of g_refuseFrom bytes or more
// returns null, and with the default of the largest size_t nothing is refused in practice; a
// zero-size request still gets its own block from malloc.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (size >= g_refuseFrom)
        return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

// The replaced new takes its blocks from malloc, so array delete hands them back with free.
void operator delete[](void* block) noexcept
{
    std::free(block);
}
// The sized form is replaced too, since the compiler may call it in place of the plain one.
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace
{

// Sets the threshold while it lives and restores the no-refusal value on destruction; the default
// of zero refuses every nothrow array allocation.
class RefusedArrays
{
public:
    explicit RefusedArrays(std::size_t from = 0) { g_refuseFrom = from; }
    ~RefusedArrays() { g_refuseFrom = static_cast<std::size_t>(-1); }
};

// Fixed text the library keeps when it cannot allocate a copy of a message; it is never allocated,
// so it must never be freed.
const char kOutOfMemory[] = "Insufficient memory to create message.";
// Threshold of three user records: arrays that large fail, while the short texts a failure report
// needs stay below it and succeed.
const std::size_t kRecordArrays = 3 * sizeof(CUserNode);

TEST(ExhaustedMemory, ResponseTextsFallBackToTheFixedText)
{
    CResponse response(PL_SUCCESS, "old", "old");
    {
        RefusedArrays refused;
        // With every array refused, setting a message swaps in the fixed text; a null text needs
        // no allocation and stays null.
        response.SetResponseMessage("new message");
        CResponse built(PL_GENERAL_FAILURE, "message", nullptr);
        EXPECT_STREQ(kOutOfMemory, built.GetResponseMessage());
        EXPECT_EQ(nullptr, built.GetResponseInformation());
        CResponse copy(response);
        EXPECT_STREQ(kOutOfMemory, copy.GetResponseMessage());
        EXPECT_STREQ(kOutOfMemory, copy.GetResponseInformation());
    } // destroying the copies must not free the fixed text
    // The fixed text outlives the refusal until a new message replaces it; the information was
    // never set and keeps its old value.
    EXPECT_STREQ(kOutOfMemory, response.GetResponseMessage());
    EXPECT_STREQ("old", response.GetResponseInformation());
    response.SetResponseMessage("recovered");
    EXPECT_STREQ("recovered", response.GetResponseMessage());
    CResponse copyOfFixed;
    // A text equal to the fixed text but held elsewhere is copied like any other.
    copyOfFixed.SetResponseInformation(kOutOfMemory);
    EXPECT_STREQ(kOutOfMemory, copyOfFixed.GetResponseInformation());
}

TEST(ExhaustedMemory, RecordTextsBecomeNull)
{
    CResourceNode node;
    node.SetURI("before");
    CUserNode user("bob", nullptr, nullptr, nullptr, nullptr);
    {
        RefusedArrays refused;
        // A refused copy leaves the field null, not holding the previous text.
        node.SetURI("after");
        user.SetUserId("carol");
    }
    EXPECT_EQ(nullptr, node.GetURI());
    EXPECT_EQ(nullptr, user.GetUserId());
}

TEST(ExhaustedMemory, ListingWithoutArrayIsAGeneralFailure)
{
    CServerConnection connection;
    CResourceNode* nodes = nullptr;
    int count = 0;
    CResponse response;
    const std::string reply = "<directories><file name=\"a\"/><file name=\"b\"/><file name=\"c\"/></directories>";
    try
    {
        // Record arrays fail, the small texts of the failure still succeed.
        RefusedArrays refused(kRecordArrays);
        connection.ParseListing(reply, "folder", &nodes, &count, response);
        // Reached only if the reader returned instead of throwing; the code it set is shown.
        ADD_FAILURE() << "the reader reported " << response.GetResultCode();
    }
    catch (const CException& failure)
    {
        // The operation frame turns this into the caller's -111; never the
        // -14 that means "empty folder".
        EXPECT_EQ(PL_GENERAL_FAILURE, failure.GetResultCode());
        EXPECT_STREQ("Unable to allocate memory for a needed resource.", failure.GetResponseInformation());
    }
    // The failure hands out no array and leaves the count at its starting zero.
    EXPECT_EQ(nullptr, nodes);
    EXPECT_EQ(0, count);

    CUserNode* users = nullptr;
    for (const char* users_reply : {"<users><file/><file/><file/><file/></users>",
                                    "<resource><entry user=\"b\"/><entry/><entry/><entry/></resource>"})
    {
        SCOPED_TRACE(users_reply);
        RefusedArrays refused(kRecordArrays);
        // The second character picks the reader: "<users>" goes to the partner reader,
        // "<resource>" to the item reader.
        EXPECT_THROW(users_reply[1] == 'u' ? connection.ParsePartnerUsers(users_reply, &users, &count, response)
                                           : connection.ParseUsersOnResource(users_reply, &users, &count, response),
                     CException);
        // Neither reader hands out a partial array.
        EXPECT_EQ(nullptr, users);
    }
}

} // namespace

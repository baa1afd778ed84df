// Numbers in replies of a server that is not trusted: a size or a quota the
// reply states as anything but a number from 0 to 2^63-1 is never turned
// into some other number.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CServerConnection.h"

namespace
{

struct SizeCase
{
    const char* text;   // the <size> element's text
    long long expected; // the record's 64-bit length
};

std::string Listing(const char* size)
{
    return std::string("<directories><file name=\"f\"><fullname>top/f</fullname><size>") + size +
           "</size></file><directory name=\"d\"><fullname>top/d</fullname><size>" + size +
           "</size></directory></directories>";
}

TEST(ReplyNumbers, ASizeOutsideTheRangeOfAFileSizeMarksTheItemsSizeAsInvalid)
{
    const long long bad = CResourceNode::kInvalidSize;
    const std::vector<SizeCase> cases = {
        {"0", 0},
        {"1234", 1234},
        {"4294967296", 4294967296LL},
        {" 77 ", 77},
        {"9223372036854775807", LLONG_MAX},
        {"-5", bad},
        {"-0", bad},
        {"+5", bad},
        {"9223372036854775808", bad},
        {"18446744073709551621", bad},
        {"123456789012345678901234567890", bad},
        {"", bad},
        {"abc", bad},
        {"12abc", bad},
        {"1 2", bad},
        {"0x10", bad},
        {"1e3", bad},
        {"&#x31;&#x32;", 12}, // references name digits: the digits are the size
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        CServerConnection connection;
        CResourceNode* nodes = nullptr;
        int count = 0;
        CResponse response;
        connection.ParseListing(Listing(c.text), "top", &nodes, &count, response);
        ASSERT_EQ(2, count);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(c.expected, nodes[i].GetContentLength64()) << nodes[i].GetDisplayName();
            // The 32-bit getter never makes a valid size of an invalid one.
            EXPECT_EQ(c.expected < 0, nodes[i].GetContentLength() < 0);
        }
        delete[] nodes;

        CResourceNode node;
        CResponse info;
        connection.ParseResourceInfo(Listing(c.text), "top/f", node, info);
        EXPECT_EQ(c.expected, node.GetContentLength64());
    }
}

TEST(ReplyNumbers, AccountQuotasAreCarriedInSixtyFourBitsAndInvalidOnesAreNotRead)
{
    CServerConnection connection;
    CUserProperties properties(1L, "A", "B", "a@example.test", "", 10L, 20L, 30L, 40L, 1, 2, 3);
    CResponse response;
    connection.ParseUserProperties("<user><quota><maximum>5368709120</maximum><used_space>-5</used_space>"
                                   "<bandwidth>99999999999999999999</bandwidth>"
                                   "<used_bandwidth>4294967297</used_bandwidth></quota></user>",
                                   properties, response);
    EXPECT_EQ(200, response.GetResultCode());
    EXPECT_EQ(5368709120LL, properties.GetMaxStorageQuota64());
    EXPECT_EQ(20LL, properties.GetUsedStorageQuota64());
    EXPECT_EQ(30LL, properties.GetMaxBandwidthQuota64());
    EXPECT_EQ(4294967297LL, properties.GetUsedBandwidthQuota64());

    // Copies carry all 64 bits.
    CUserProperties copy(properties);
    EXPECT_EQ(5368709120LL, copy.GetMaxStorageQuota64());
    EXPECT_EQ(4294967297LL, copy.GetUsedBandwidthQuota64());
    CUserProperties assigned;
    assigned = properties;
    EXPECT_EQ(5368709120LL, assigned.GetMaxStorageQuota64());
}

} // namespace

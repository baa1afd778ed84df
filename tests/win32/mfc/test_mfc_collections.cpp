// Lists and arrays: order, POSITION walks, removal during a walk, insertion.
#include "WinTest.h"

#include <afx.h>
#include <afxtempl.h>

#include <string>

namespace
{
// GetNext returns the current item and moves pos on, ending at NULL. Each item is followed by a
// comma, so an empty list gives "" and a, b, c gives "a,b,c,".
std::string Join(const CStringList& list)
{
    std::string out;
    for (POSITION pos = list.GetHeadPosition(); pos;)
    {
        out += (LPCSTR)list.GetNext(pos);
        out += ',';
    }
    return out;
}

std::string JoinBackwards(const CStringList& list)
{
    std::string out;
    for (POSITION pos = list.GetTailPosition(); pos;)
    {
        out += (LPCSTR)list.GetPrev(pos);
        out += ',';
    }
    return out;
}
} // namespace

TEST(CStringListTest, HeadTailAndWalks)
{
    CStringList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(NULL, list.GetHeadPosition());
    list.AddTail("b");
    list.AddTail(CString("c"));
    list.AddHead("a");
    EXPECT_EQ(3, list.GetCount());
    EXPECT_EQ("a,b,c,", Join(list));
    EXPECT_EQ("c,b,a,", JoinBackwards(list));
    EXPECT_STREQ("a", (LPCSTR)list.GetHead());
    EXPECT_STREQ("c", (LPCSTR)list.GetTail());
    EXPECT_STREQ("a", (LPCSTR)list.RemoveHead());
    EXPECT_STREQ("c", (LPCSTR)list.RemoveTail());
    EXPECT_EQ("b,", Join(list));
    list.RemoveAll();
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(NULL, list.GetTailPosition());
}

TEST(CStringListTest, RemoveWhileWalkingKeepsTheRest)
{
    CStringList list;
    for (const char* s : {"keep1", "drop1", "drop2", "keep2", "drop3"})
        list.AddTail(s);
    // current is saved before GetNext moves pos to the next node. Removing current then leaves pos
    // valid. keep1 and keep2 survive, and drop3, at the tail, leaves pos at NULL.
    for (POSITION pos = list.GetHeadPosition(); pos;)
    {
        POSITION current = pos;
        CString item = list.GetNext(pos);
        if (item.Left(4) == "drop")
            list.RemoveAt(current);
    }
    EXPECT_EQ("keep1,keep2,", Join(list));
    // The backward walk checks that the previous links were also repaired by each removal.
    EXPECT_EQ("keep2,keep1,", JoinBackwards(list));
    EXPECT_EQ(2, list.GetCount());
}

TEST(CStringListTest, InsertFindAndIndex)
{
    CStringList list;
    // Built step by step: b, then a,b, then a,b,d, then a,b,c,d, then a,b,c,d,e.
    POSITION b = list.AddTail("b");
    list.InsertBefore(b, "a");
    POSITION d = list.InsertAfter(b, "d");
    list.InsertBefore(d, "c");
    list.InsertAfter(list.GetTailPosition(), "e");
    EXPECT_EQ("a,b,c,d,e,", Join(list));
    EXPECT_EQ(b, list.Find("b"));
    // The search starts after position b, so it finds no second "b" until one is added below.
    EXPECT_EQ(NULL, list.Find("b", b));
    EXPECT_EQ(NULL, list.Find("zz"));
    list.AddTail("b");
    EXPECT_EQ(list.GetTailPosition(), list.Find("b", b));
    // Indexes count from 0: index 3 is d. After the extra "b" there are 6 items (0 to 5), so 6 and
    // -1 give NULL.
    EXPECT_EQ(d, list.FindIndex(3));
    EXPECT_EQ(NULL, list.FindIndex(6));
    EXPECT_EQ(NULL, list.FindIndex(-1));
    list.SetAt(d, "D");
    EXPECT_STREQ("D", (LPCSTR)list.GetAt(d));

    CStringList other;
    other.AddTail("x");
    other.AddTail("y");
    // Adding another list copies all of its items in order at the head or tail. Adding a list to
    // itself doubles it: x,y becomes x,y,x,y.
    list.AddHead(&other);
    list.AddTail(&other);
    EXPECT_EQ("x,y,a,b,c,D,e,b,x,y,", Join(list));
    other.AddTail(&other);
    EXPECT_EQ("x,y,x,y,", Join(other));
}

TEST(CPtrListTest, QueueOrderAsTheJobQueueUsesIt)
{
    // Newest at the head, oldest (current) at the tail.
    int a = 1, b = 2, c = 3;
    // Used as a queue: each new job goes in at the head, and RemoveTail takes the oldest. The
    // constructor argument is the block size, not a capacity.
    CPtrList list(10);
    list.AddHead(&a);
    list.AddHead(&b);
    list.AddHead(&c);
    EXPECT_EQ(&a, list.GetTail());
    EXPECT_EQ(&a, list.RemoveTail());
    EXPECT_EQ(&b, list.RemoveTail());
    EXPECT_EQ(&c, list.RemoveTail());
    EXPECT_TRUE(list.IsEmpty());

    CTypedPtrList<CPtrList, int*> typed;
    typed.AddTail(&a);
    typed.AddTail(&b);
    int sum = 0;
    for (POSITION pos = typed.GetHeadPosition(); pos;)
        sum += *typed.GetNext(pos);
    EXPECT_EQ(3, sum);
    EXPECT_EQ(typed.GetHeadPosition(), typed.Find(&a));
}

// Add returns the new index. a,c becomes a,b,c, then a,b,c,d,d. RemoveAt(3, 10) stops at the end,
// leaving 3 items, and RemoveAt(7) is out of range and changes nothing. After RemoveAt(0) the
// array is b,c. SetAtGrow(4) pads with empty strings up to index 4.
TEST(CStringArrayTest, AddInsertRemoveAndGrow)
{
    CStringArray arr;
    EXPECT_EQ(0, arr.GetSize());
    EXPECT_EQ(-1, arr.GetUpperBound());
    EXPECT_EQ(0, arr.Add("a"));
    EXPECT_EQ(1, arr.Add(CString("c")));
    arr.InsertAt(1, "b");
    arr.InsertAt(3, "d", 2);
    ASSERT_EQ(5, arr.GetSize());
    std::string all;
    for (int i = 0; i < arr.GetSize(); ++i)
        all += (LPCSTR)arr[i];
    EXPECT_EQ("abcdd", all);
    arr.RemoveAt(3, 10);
    EXPECT_EQ(3, arr.GetSize());
    arr.RemoveAt(7);
    EXPECT_EQ(3, arr.GetSize());
    arr.RemoveAt(0);
    EXPECT_STREQ("b", (LPCSTR)arr.GetAt(0));
    arr.SetAtGrow(4, "e");
    EXPECT_EQ(5, arr.GetSize());
    EXPECT_TRUE(arr[3].IsEmpty());
    arr.SetAtGrow(0, arr[4]);
    EXPECT_STREQ("e", (LPCSTR)arr[0]);
    arr.SetAt(1, "x");
    arr.ElementAt(2) += "!";
    EXPECT_STREQ("x", (LPCSTR)arr[1]);
    EXPECT_STREQ("!", (LPCSTR)arr[2]);

    CStringArray copy;
    copy.Copy(arr);
    // Append returns the index where the appended items begin, here the old size 5.
    EXPECT_EQ(5, copy.Append(arr));
    EXPECT_EQ(10, copy.GetSize());
    copy.SetSize(2);
    EXPECT_EQ(2, copy.GetSize());
    copy.RemoveAll();
    EXPECT_TRUE(copy.IsEmpty());
}

TEST(CPtrArrayTest, TypedAccessAndNullFill)
{
    CTypedPtrArray<CPtrArray, int*> arr;
    int a = 7, b = 8;
    arr.Add(&a);
    // SetAtGrow fills the gap at 1 and 2 with NULL. RemoveAt(1, 2) leaves &a then &b, so the total
    // is 7 + 8 = 15.
    arr.SetAtGrow(3, &b);
    EXPECT_EQ(4, arr.GetSize());
    EXPECT_EQ(&a, arr[0]);
    EXPECT_EQ(NULL, arr[1]);
    EXPECT_EQ(NULL, arr.GetAt(2));
    EXPECT_EQ(8, *arr.GetAt(3));
    arr.RemoveAt(1, 2);
    EXPECT_EQ(&b, arr[1]);
    int total = 0;
    for (int i = 0; i < arr.GetSize(); ++i)
        total += *arr[i];
    EXPECT_EQ(15, total);
}

namespace
{
// Each instance adds one to the shared counter and its destructor takes one off, so 0 means every
// object was freed.
class CSlice : public CObject
{
public:
    CSlice(int degrees, int* live)
        : m_nDegrees(degrees)
        , m_pLive(live)
    {
        ++*m_pLive;
    }
    ~CSlice() override { --*m_pLive; }
    int m_nDegrees;
    int* m_pLive;
};
} // namespace

TEST(CObArrayTest, TypedOwnerFreesWhatItHolds)
{
    int live = 0;
    {
        // The container holds only pointers. The test deletes each object itself before removing
        // its pointer, and live returning to 0 proves nothing leaked.
        CTypedPtrArray<CObArray, CSlice*> slices;
        for (int d : {90, 180, 90})
            slices.Add(new CSlice(d, &live));
        EXPECT_EQ(3, live);
        int total = 0;
        for (int i = 0; i < slices.GetSize(); ++i)
            total += slices[i]->m_nDegrees;
        EXPECT_EQ(360, total);
        // Deleted before RemoveAt, since removing first would lose the only pointer. Then 90, 90
        // remain.
        delete slices[1];
        slices.RemoveAt(1);
        EXPECT_EQ(90, slices.GetAt(1)->m_nDegrees);
        for (int i = 0; i < slices.GetSize(); ++i)
            delete slices[i];
        slices.RemoveAll();
    }
    EXPECT_EQ(0, live);

    CTypedPtrList<CObList, CSlice*> list;
    list.AddTail(new CSlice(10, &live));
    list.AddTail(new CSlice(20, &live));
    while (!list.IsEmpty())
        delete list.RemoveHead();
    EXPECT_EQ(0, live);
}

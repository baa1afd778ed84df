// Doubly linked list of values, walked with POSITION values: the head is the
// first element, GetNext moves towards the tail and gives NULL past it.
#pragma once

#include "AfxPosition.h"
#include "CObject.h"

#include <windows.h>

// Each value is copied into its own node; ARG_TYPE, const TYPE& by default, is the type the
// insertion calls take.
template <class TYPE, class ARG_TYPE = const TYPE&> class CList : public CObject
{
public:
    // The block size of the original interface is a hint for its allocator;
    // nodes are allocated one by one here.
    explicit CList(int nBlockSize = 10)
        : m_pHead(NULL)
        , m_pTail(NULL)
        , m_nCount(0)
    {
        (void)nBlockSize;
    }
    // Frees every node along with the list.
    ~CList() { RemoveAll(); }

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The head and tail getters need a non-empty list; on an empty list the node pointer is NULL.
    TYPE& GetHead() { return m_pHead->data; }
    const TYPE& GetHead() const { return m_pHead->data; }
    TYPE& GetTail() { return m_pTail->data; }
    const TYPE& GetTail() const { return m_pTail->data; }

    TYPE RemoveHead()
    {
        Node* node = m_pHead;
        // The value is copied out before Unlink deletes its node.
        TYPE value(node->data);
        Unlink(node);
        return value;
    }
    TYPE RemoveTail()
    {
        Node* node = m_pTail;
        TYPE value(node->data);
        Unlink(node);
        return value;
    }

    // A new head has no predecessor and the old head as its successor; for a new tail it is the
    // other way round.
    POSITION AddHead(ARG_TYPE newElement) { return InsertNode(NULL, m_pHead, newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertNode(m_pTail, NULL, newElement); }
    void AddHead(const CList* pNewList)
    {
        // Walk backwards so the other list keeps its order at our head; a
        // list added to itself is copied first.
        if (!pNewList)
            return;
        CList copy;
        for (Node* n = pNewList->m_pHead; n; n = n->pNext)
            copy.AddTail(n->data);
        // Example: adding A,B to the head of X,Y walks B then A, giving A,B,X,Y.
        for (Node* n = copy.m_pTail; n; n = n->pPrev)
            AddHead(n->data);
    }
    void AddTail(const CList* pNewList)
    {
        if (!pNewList)
            return;
        // Copying first makes adding a list to its own tail stop after the original count: A,B
        // becomes A,B,A,B.
        CList copy;
        for (Node* n = pNewList->m_pHead; n; n = n->pNext)
            copy.AddTail(n->data);
        for (Node* n = copy.m_pHead; n; n = n->pNext)
            AddTail(n->data);
    }

    void RemoveAll()
    {
        // Removes the head until none is left, so m_nCount ends at 0.
        while (m_pHead)
            Unlink(m_pHead);
    }

    POSITION GetHeadPosition() const { return ToPos(m_pHead); }
    POSITION GetTailPosition() const { return ToPos(m_pTail); }

    // Returns the current element and moves rPosition to the next one; rPosition must not be NULL,
    // and it becomes NULL after the tail.
    TYPE& GetNext(POSITION& rPosition)
    {
        Node* node = ToNode(rPosition);
        rPosition = ToPos(node->pNext);
        return node->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        Node* node = ToNode(rPosition);
        rPosition = ToPos(node->pNext);
        return node->data;
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        Node* node = ToNode(rPosition);
        rPosition = ToPos(node->pPrev);
        return node->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        Node* node = ToNode(rPosition);
        rPosition = ToPos(node->pPrev);
        return node->data;
    }

    TYPE& GetAt(POSITION position) { return ToNode(position)->data; }
    const TYPE& GetAt(POSITION position) const { return ToNode(position)->data; }
    // Assigns in place, so the position stays valid.
    void SetAt(POSITION position, ARG_TYPE newElement) { ToNode(position)->data = newElement; }

    // Positions of other elements stay valid.
    void RemoveAt(POSITION position) { Unlink(ToNode(position)); }

    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        // A NULL position inserts at the head here, and at the tail in InsertAfter.
        if (!position)
            return AddHead(newElement);
        Node* at = ToNode(position);
        return InsertNode(at->pPrev, at, newElement);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        if (!position)
            return AddTail(newElement);
        Node* at = ToNode(position);
        return InsertNode(at, at->pNext, newElement);
    }

    // Searches from the head, or from the element after startAfter.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = NULL) const
    {
        // Compares with TYPE's ==; a startAfter at the tail finds nothing.
        Node* n = startAfter ? ToNode(startAfter)->pNext : m_pHead;
        for (; n; n = n->pNext)
        {
            if (n->data == searchValue)
                return ToPos(n);
        }
        return NULL;
    }
    // Walks from the head: index 0 is the head and m_nCount-1 is the tail; anything outside that
    // range gives NULL.
    POSITION FindIndex(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return NULL;
        Node* n = m_pHead;
        while (nIndex-- > 0)
            n = n->pNext;
        return ToPos(n);
    }

private:
    struct Node
    {
        Node* pNext;
        Node* pPrev;
        TYPE data;
        Node(Node* next, Node* prev, ARG_TYPE value)
            : pNext(next)
            , pPrev(prev)
            , data(value)
        {
        }
    };

    // A POSITION is the node's address itself; it stays valid only while that node is in the list.
    static POSITION ToPos(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* ToNode(POSITION pos) { return reinterpret_cast<Node*>(pos); }

    POSITION InsertNode(Node* prev, Node* next, ARG_TYPE value)
    {
        // A null prev makes the node the new head and a null next makes it the new tail, so
        // inserting into an empty list sets both.
        Node* node = new Node(next, prev, value);
        if (prev)
            prev->pNext = node;
        else
            m_pHead = node;
        if (next)
            next->pPrev = node;
        else
            m_pTail = node;
        ++m_nCount;
        return ToPos(node);
    }
    // Relinks the neighbours, or moves the head or tail, before deleting the node; the node's
    // POSITION is dead afterwards.
    void Unlink(Node* node)
    {
        if (node->pPrev)
            node->pPrev->pNext = node->pNext;
        else
            m_pHead = node->pNext;
        if (node->pNext)
            node->pNext->pPrev = node->pPrev;
        else
            m_pTail = node->pPrev;
        --m_nCount;
        delete node;
    }

    Node* m_pHead;
    Node* m_pTail;
    // Changed only by InsertNode and Unlink, so it always matches the number of linked nodes.
    int m_nCount;
};

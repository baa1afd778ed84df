// Growable array of values, indexed from 0.
#pragma once

#include "CObject.h"

#include <windows.h>

#include <vector>

// Wraps a std::vector. Indices are ints cast to size_t, and GetAt, SetAt, ElementAt and operator[]
// do no range check, so callers must keep the index within [0, GetSize()).
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject
{
public:
    CArray() {}

    int GetSize() const { return (int)m_items.size(); }
    int GetCount() const { return (int)m_items.size(); }
    BOOL IsEmpty() const { return m_items.empty(); }
    // Gives -1 for an empty array, so a loop up to it runs zero times.
    int GetUpperBound() const { return (int)m_items.size() - 1; }

    // New elements are value-initialised (0 / NULL for plain types). The
    // grow-by hint of the original interface is accepted and not needed.
    void SetSize(int nNewSize, int nGrowBy = -1)
    {
        (void)nGrowBy;
        // A negative size empties the array instead of turning into a huge size_t.
        m_items.resize(nNewSize > 0 ? (size_t)nNewSize : 0);
    }
    void FreeExtra() { m_items.shrink_to_fit(); }
    void RemoveAll() { m_items.clear(); }

    const TYPE& GetAt(int nIndex) const { return m_items[(size_t)nIndex]; }
    TYPE& GetAt(int nIndex) { return m_items[(size_t)nIndex]; }
    void SetAt(int nIndex, ARG_TYPE newElement) { m_items[(size_t)nIndex] = newElement; }
    TYPE& ElementAt(int nIndex) { return m_items[(size_t)nIndex]; }
    const TYPE& ElementAt(int nIndex) const { return m_items[(size_t)nIndex]; }
    // Returns NULL, not a pointer into empty storage, when there are no elements.
    const TYPE* GetData() const { return m_items.empty() ? NULL : m_items.data(); }
    TYPE* GetData() { return m_items.empty() ? NULL : m_items.data(); }
    TYPE& operator[](int nIndex) { return m_items[(size_t)nIndex]; }
    const TYPE& operator[](int nIndex) const { return m_items[(size_t)nIndex]; }

    void SetAtGrow(int nIndex, ARG_TYPE newElement)
    {
        if (nIndex < 0)
            return;
        if ((size_t)nIndex >= m_items.size())
        {
            TYPE copy(newElement); // newElement may live in this array
            // Growing may reallocate and leave newElement referring to freed storage, which is why
            // the copy is taken first. Example: size 2, SetAtGrow(4, x) value-initialises indices
            // 2 and 3 and stores x at 4.
            m_items.resize((size_t)nIndex + 1);
            m_items[(size_t)nIndex] = copy;
        }
        else
        {
            m_items[(size_t)nIndex] = newElement;
        }
    }
    int Add(ARG_TYPE newElement)
    {
        m_items.push_back(TYPE(newElement));
        // The index of the new last element, e.g. 3 after adding to a three-element array.
        return (int)m_items.size() - 1;
    }
    int Append(const CArray& src)
    {
        int first = GetSize();
        // Inserting a vector's own range into itself is not allowed, so the items are copied out
        // first; the result is the index of the first appended element.
        if (&src == this)
        {
            std::vector<TYPE> copy(m_items);
            m_items.insert(m_items.end(), copy.begin(), copy.end());
        }
        else
        {
            m_items.insert(m_items.end(), src.m_items.begin(), src.m_items.end());
        }
        return first;
    }
    void Copy(const CArray& src)
    {
        if (&src != this)
            m_items = src.m_items;
    }

    // Inserting past the end grows the array first, as SetAtGrow does.
    void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1)
    {
        if (nIndex < 0 || nCount <= 0)
            return;
        // Copied before resize and insert because either may reallocate the storage newElement
        // lives in. Example: size 2, InsertAt(5, x, 2) pads to five elements, then puts x at 5 and
        // 6, giving size 7.
        TYPE copy(newElement);
        if ((size_t)nIndex > m_items.size())
            m_items.resize((size_t)nIndex);
        m_items.insert(m_items.begin() + nIndex, (size_t)nCount, copy);
    }
    void InsertAt(int nStartIndex, const CArray* pNewArray)
    {
        if (!pNewArray || nStartIndex < 0)
            return;
        // The copy is taken before growing, so inserting an array into itself still works.
        std::vector<TYPE> copy(pNewArray->m_items);
        if ((size_t)nStartIndex > m_items.size())
            m_items.resize((size_t)nStartIndex);
        m_items.insert(m_items.begin() + nStartIndex, copy.begin(), copy.end());
    }
    // Removes what exists of the range [nIndex, nIndex + nCount).
    void RemoveAt(int nIndex, int nCount = 1)
    {
        int size = GetSize();
        if (nIndex < 0 || nIndex >= size || nCount <= 0)
            return;
        // Clamps to what exists: size 5, RemoveAt(3, 10) removes indices 3 and 4 only.
        if (nCount > size - nIndex)
            nCount = size - nIndex;
        m_items.erase(m_items.begin() + nIndex, m_items.begin() + nIndex + nCount);
    }

private:
    std::vector<TYPE> m_items;
};

#include "CTakenContent.h"

CTakenContent::CTakenContent()
    : m_cRef(1)
{
}

void CTakenContent::AddRef()
{
    InterlockedIncrement(&m_cRef);
}

void CTakenContent::Release()
{
    if (InterlockedDecrement(&m_cRef) == 0)
        delete this;
}

void CTakenContent::MarkReadWhole(int nDescriptor)
{
    if (nDescriptor >= 0)
        m_abReadWhole.SetAtGrow(nDescriptor, TRUE);
}

BOOL CTakenContent::IsReadWhole(int nDescriptor) const
{
    return nDescriptor >= 0 && nDescriptor < m_abReadWhole.GetSize() && m_abReadWhole[nDescriptor];
}

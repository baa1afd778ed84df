#include "CCatalogEnum.h"

#include "CNSFApp.h"
#include "CElementAttributes.h"
#include "CatalogAccessFrame.h"

#include <map>
#include <shlwapi.h>
#include <stdlib.h>
#include <string>

namespace
{
// The shell's allocator, as for the item IDs.
IMalloc* Allocator()
{
    IMalloc* pMalloc = NULL;
    if (FAILED(SHGetMalloc(&pMalloc)))
        return NULL;
    // The shell's allocator lives as long as the process.
    pMalloc->Release();
    return pMalloc;
}

// One child's attributes: a file's all read in one call of the DOM, a
// folder's (whose text holds everything below it) one by one.
class ChildAttributes
{
public:
    ChildAttributes(IXMLDOMElement* pElement, BOOL bFile)
        : m_pElement(pElement)
        , m_bAll(bFile && m_all.Read(pElement))
    {
    }

    BOOL Get(LPCSTR pszName, CString& strValue) const
    {
        return m_bAll ? m_all.Get(pszName, strValue)
                      : CCatalogDocument::GetElementAttribute(m_pElement, pszName, strValue);
    }

    LONG Number(LPCSTR pszName) const
    {
        CString strValue;
        return Get(pszName, strValue) ? (LONG)strtol(strValue, NULL, 10) : 0;
    }

    // The item ID holds 32 bits of size: a file of 2 GiB or more is given
    // the largest size it can hold rather than its low bits.
    LONG Size() const
    {
        CString strValue;
        if (!Get("size", strValue))
            return 0;
        long long nSize = strtoll(strValue, NULL, 10);
        return nSize > 0x7fffffffLL ? 0x7fffffff : (LONG)nSize;
    }

    BOOL ExactlyTrue(LPCSTR pszName) const
    {
        CString strValue;
        return Get(pszName, strValue) && strValue == "true";
    }

private:
    IXMLDOMElement* m_pElement;
    CElementAttributes m_all;
    BOOL m_bAll;
};

// The shell's type text depends on the name's extension alone: asked once
// per extension in one reading.
std::string TypeKey(const CString& strName)
{
    return PathFindExtensionA(strName);
}
} // namespace

CCatalogEnum::CCatalogEnum()
    : m_pHead(NULL)
    , m_pTail(NULL)
    , m_pCursor(NULL)
{
}

void CCatalogEnum::FinalRelease()
{
    DeleteList();
}

HRESULT CCatalogEnum::Create(LPCITEMIDLIST pidlFolder, DWORD dwFlags)
{
    CNSFApp* pApp = NSFGetApp();
    // Without a session the catalogue below simply yields no items.
    if (pApp->GetCatalogPath().IsEmpty() || !pApp->m_bLoggedIn)
        pApp->StartSession();

    char szPath[MAX_PATH] = "";
    if (pidlFolder && pidlFolder->mkid.cb != 0)
    {
        int nLength = 0;
        HRESULT hr = m_idm.GetPath(pidlFolder, szPath, &nLength);
        if (FAILED(hr))
            return hr;
    }

    if (dwFlags & SHCONTF_FOLDERS)
    {
        HRESULT hr = ReadCatalogItems(NSF_ITEM_FOLDER, szPath);
        if (FAILED(hr))
            return hr;
    }
    if (dwFlags & SHCONTF_NONFOLDERS)
    {
        HRESULT hr = ReadCatalogItems(NSF_ITEM_FILE, szPath);
        if (FAILED(hr))
            return hr;
    }
    Reset();
    return S_OK;
}

HRESULT CCatalogEnum::ReadCatalogItems(int nKind, LPCSTR pszRelativePath)
{
    LPCSTR pszChild = nKind == NSF_ITEM_FOLDER ? "folder" : "file";

    // The lock covers the whole read, so that a writer on a job thread
    // never changes the catalogue between the selection and the last
    // attribute. The items read before a failure stay.
    HRESULT hr = S_OK;
    std::map<std::string, std::string> typeNames;
    ReadCatalog([&](CCatalogDocument& doc) {
        for (IXMLDOMNodePtr& folder : CCatalogCache::Instance().FindFolders(doc, pszRelativePath))
        {
            if (!folder)
                continue;
            IXMLDOMNodeListPtr children = CCatalogDocument::Select(folder, pszChild);
            long nChildren = CCatalogDocument::Count(children);
            for (long j = 0; j < nChildren; j++)
            {
                IXMLDOMElementPtr child = children->Getitem(j);
                if (!child)
                    continue;
                ChildAttributes attributes(child, nKind == NSF_ITEM_FILE);
                CString strName;
                if (!attributes.Get("name", strName))
                    continue;
                // A name the item format cannot hold is passed over, as a
                // missing one is: it must not take its siblings with it.
                if (strName.GetLength() >= (int)sizeof(((NSFItemData*)0)->szName))
                    continue;
                CString strDisplayName = strName;
                attributes.Get("displayname", strDisplayName);
                LONG nSize = attributes.Size();
                LONG nTime = attributes.Number("time");
                LONG nAccessType = attributes.Number("accesstype");
                CString strUrl;
                BOOL bHasPublicUrl = attributes.Get("publicurl", strUrl) && !strUrl.IsEmpty();
                BOOL bSharedToMe = attributes.ExactlyTrue("sharedtome");
                BOOL bLive = nKind == NSF_ITEM_FOLDER && attributes.ExactlyTrue("live");

                std::string strTypeKey = TypeKey(strName);
                auto known = typeNames.find(strTypeKey);
                LPITEMIDLIST pidl = m_idm.CreateWithTypeName((NSFItemKind)nKind, strName, strDisplayName, nSize, nTime,
                                                             bLive, bHasPublicUrl, bSharedToMe, nAccessType,
                                                             known == typeNames.end() ? NULL : known->second.c_str());
                if (pidl && known == typeNames.end())
                    typeNames[strTypeKey] = m_idm.GetData(pidl)->szTypeName;
                if (!pidl)
                {
                    hr = E_FAIL;
                    return;
                }
                if (!AddToEnumList(pidl))
                {
                    m_idm.Free(pidl);
                    hr = E_FAIL;
                    return;
                }
            }
        }
    });
    return hr;
}

int CCatalogEnum::AddToEnumList(LPITEMIDLIST pidl)
{
    IMalloc* pMalloc = Allocator();
    Node* pNode = pMalloc ? (Node*)pMalloc->Alloc(sizeof(Node)) : NULL;
    if (!pNode)
        return 0;
    pNode->pNext = NULL;
    pNode->pidl = pidl;
    if (!m_pHead)
    {
        m_pHead = pNode;
        m_pCursor = pNode;
    }
    if (m_pTail)
        m_pTail->pNext = pNode;
    m_pTail = pNode;
    return 1;
}

void CCatalogEnum::DeleteList()
{
    IMalloc* pMalloc = Allocator();
    while (m_pHead)
    {
        Node* pNext = m_pHead->pNext;
        m_idm.Free(m_pHead->pidl);
        if (pMalloc)
            pMalloc->Free(m_pHead);
        m_pHead = pNext;
    }
    m_pTail = NULL;
    m_pCursor = NULL;
}

STDMETHODIMP CCatalogEnum::Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched)
{
    if (celt > 1 && !pceltFetched)
        return E_INVALIDARG;
    if (celt > 0 && !rgelt)
        return E_POINTER;
    ULONG nFetched = 0;
    while (nFetched < celt && m_pCursor)
    {
        rgelt[nFetched++] = m_idm.Copy(m_pCursor->pidl);
        m_pCursor = m_pCursor->pNext;
    }
    if (pceltFetched)
        *pceltFetched = nFetched;
    return nFetched < celt ? S_FALSE : S_OK;
}

STDMETHODIMP CCatalogEnum::Skip(ULONG celt)
{
    for (ULONG i = 0; i < celt; i++)
    {
        if (!m_pCursor)
            return S_FALSE;
        m_pCursor = m_pCursor->pNext;
    }
    return S_OK;
}

STDMETHODIMP CCatalogEnum::Reset()
{
    m_pCursor = m_pHead;
    return S_OK;
}

STDMETHODIMP CCatalogEnum::Clone(IEnumIDList** ppEnum)
{
    if (ppEnum)
        *ppEnum = NULL;
    return E_NOTIMPL;
}

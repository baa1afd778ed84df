#include "CCatalogEnum.h"

#include "CNSFApp.h"
#include "CElementAttributes.h"
#include "CatalogAccessFrame.h"

#include <map>
#include <new>
#include <shlwapi.h>
#include <stdlib.h>
#include <string>

namespace
{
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
    : m_nCursor(0)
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
    // The type names by extension, each asked of the shell once per reading.
    std::map<std::string, size_t> typeNames;
    try
    {
        ReadCatalog([&](CCatalogDocument& doc) {
            for (IXMLDOMNodePtr& folder : CCatalogCache::Instance().FindFolders(doc, pszRelativePath))
            {
                if (!folder)
                    continue;
                IXMLDOMNodeListPtr children = CCatalogDocument::Select(folder, pszChild);
                long nChildren = CCatalogDocument::Count(children);
                m_entries.reserve(m_entries.size() + nChildren);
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
                    CString strUrl;
                    Entry entry;
                    entry.nKind = (NSFItemKind)nKind;
                    entry.nSize = attributes.Size();
                    entry.nTime = attributes.Number("time");
                    entry.nAccessType = attributes.Number("accesstype");
                    entry.bHasPublicUrl = attributes.Get("publicurl", strUrl) && !strUrl.IsEmpty();
                    entry.bSharedToMe = attributes.ExactlyTrue("sharedtome") != FALSE;
                    entry.bLive = nKind == NSF_ITEM_FOLDER && attributes.ExactlyTrue("live");
                    entry.strName = (LPCSTR)strName;
                    entry.strDisplayName = (LPCSTR)strDisplayName;

                    std::string strTypeKey = TypeKey(strName);
                    auto known = typeNames.find(strTypeKey);
                    if (known == typeNames.end())
                    {
                        // The item made as every one of this kind and extension
                        // is made, for the text the shell gives it.
                        LPITEMIDLIST pidl = m_idm.CreateWithTypeName(entry.nKind, strName, strDisplayName, 0, 0, FALSE,
                                                                     FALSE, FALSE, 0, NULL);
                        if (!pidl)
                        {
                            hr = E_FAIL;
                            return;
                        }
                        m_typeNames.push_back(m_idm.GetData(pidl)->szTypeName);
                        m_idm.Free(pidl);
                        known = typeNames.insert(std::make_pair(strTypeKey, m_typeNames.size() - 1)).first;
                    }
                    entry.nTypeName = known->second;
                    m_entries.push_back(std::move(entry));
                }
            }
        });
    }
    catch (const std::bad_alloc&)
    {
        hr = E_FAIL;
    }
    return hr;
}

LPITEMIDLIST CCatalogEnum::MakeItem(const Entry& entry)
{
    return m_idm.CreateWithTypeName(entry.nKind, entry.strName.c_str(), entry.strDisplayName.c_str(), entry.nSize,
                                    entry.nTime, entry.bLive, entry.bHasPublicUrl, entry.bSharedToMe, entry.nAccessType,
                                    m_typeNames[entry.nTypeName].c_str());
}

void CCatalogEnum::DeleteList()
{
    m_entries.clear();
    m_typeNames.clear();
    m_nCursor = 0;
}

STDMETHODIMP CCatalogEnum::Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* pceltFetched)
{
    if (celt > 1 && !pceltFetched)
        return E_INVALIDARG;
    if (celt > 0 && !rgelt)
        return E_POINTER;
    ULONG nFetched = 0;
    while (nFetched < celt && m_nCursor < m_entries.size())
    {
        LPITEMIDLIST pidl = MakeItem(m_entries[m_nCursor]);
        if (!pidl)
        {
            // None of this call's items reach a caller that sees a failure.
            while (nFetched > 0)
            {
                m_idm.Free(rgelt[--nFetched]);
                rgelt[nFetched] = NULL;
                m_nCursor--;
            }
            if (pceltFetched)
                *pceltFetched = 0;
            return E_OUTOFMEMORY;
        }
        rgelt[nFetched++] = pidl;
        m_nCursor++;
    }
    if (pceltFetched)
        *pceltFetched = nFetched;
    return nFetched < celt ? S_FALSE : S_OK;
}

STDMETHODIMP CCatalogEnum::Skip(ULONG celt)
{
    for (ULONG i = 0; i < celt; i++)
    {
        if (m_nCursor >= m_entries.size())
            return S_FALSE;
        m_nCursor++;
    }
    return S_OK;
}

STDMETHODIMP CCatalogEnum::Reset()
{
    m_nCursor = 0;
    return S_OK;
}

STDMETHODIMP CCatalogEnum::Clone(IEnumIDList** ppEnum)
{
    if (ppEnum)
        *ppEnum = NULL;
    return E_NOTIMPL;
}

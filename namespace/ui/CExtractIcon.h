// The icon extractor that the folder hands out for one item: the item's
// index in the icon cache, and the cache's images at an index.
#pragma once

#include "CItemIdManager.h"

#include <windows.h>
#include <shlobj.h>

class CExtractIcon : public IExtractIconA, public IExtractIconW
{
public:
    // A new extractor holding a copy of pidlItem, with one reference.
    static HRESULT Create(LPCITEMIDLIST pidlItem, IExtractIconA** ppExtract);

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IExtractIconA: the location is the cache index alone (the file
    // buffer is left empty and GIL_NOTFILENAME set), so the shell takes
    // the images from Extract.
    STDMETHOD(GetIconLocation)(UINT uFlags, LPSTR pszIconFile, UINT cchMax, int* piIndex, UINT* pwFlags) override;
    STDMETHOD(Extract)
    (LPCSTR pszFile, UINT nIconIndex, HICON* phiconLarge, HICON* phiconSmall, UINT nIconSize) override;

    // IExtractIconW, the same for the shell's Unicode callers (Wine's
    // browser, tree and file dialogs ask for it alone).
    STDMETHOD(GetIconLocation)(UINT uFlags, LPWSTR pszIconFile, UINT cchMax, int* piIndex, UINT* pwFlags) override;
    STDMETHOD(Extract)
    (LPCWSTR pszFile, UINT nIconIndex, HICON* phiconLarge, HICON* phiconSmall, UINT nIconSize) override;

private:
    CExtractIcon();
    virtual ~CExtractIcon();

    LONG m_cRef;
    LPITEMIDLIST m_pidlItem;
    CItemIdManager m_idManager;
};

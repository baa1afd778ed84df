// The two courses an access of the catalogue file takes (see
// CCatalogAccess), written once for every accessor. The body is a callable
// that works on the document of the file as it stands, which the process
// keeps between accesses while the file is unchanged (CCatalogCache); it
// leaves early with a plain return and hands its results out through what
// it captures.
//
// Either frame catches the COM error of a failed DOM call and returns FALSE;
// with CATALOG_REPORT_FAILURE the report is shown once the lock is left and
// COM ended, with CATALOG_SILENT_FAILURE the access ends without one.
#pragma once

#include "CCatalogAccess.h"
#include "CCatalogCache.h"
#include "CCatalogDocument.h"
#include "CatalogFile.h"

#include <string>
#include <utility>

enum CatalogFailure
{
    CATALOG_REPORT_FAILURE,
    CATALOG_SILENT_FAILURE
};

// Pauses (PauseBeforeSave), then saves the document to the catalogue file.
inline void SaveCatalog(CCatalogDocument& doc, LPCSTR pszCatalogPath)
{
    PauseBeforeSave(pszCatalogPath);
    doc.SaveFile(pszCatalogPath);
}

// The same after the one change since the document's last save was pChild
// appended to pParent, strChild being its text (CCatalogText): the text of
// that save with the child's put in, where it is known, else the whole.
inline void SaveCatalogWithChild(CCatalogDocument& doc, LPCSTR pszCatalogPath, IXMLDOMNode* pParent,
                                 const std::string& strChild)
{
    PauseBeforeSave(pszCatalogPath);
    std::string strText;
    if (CCatalogCache::Instance().TextWithChild(doc, pParent, strChild, strText))
        doc.SaveText(pszCatalogPath, std::move(strText));
    else
        doc.SaveFile(pszCatalogPath);
}

// body(doc, bLoaded) on the document of the file as it stands, for an
// access that holds the lock: the process's kept one (CCatalogCache), which
// a failure in the body discards. Without the lock (no application) or
// without a path, on a private document.
template <class Body> void UseCatalogDocument(const CCatalogAccess& access, const CString& strCatalogPath, Body body)
{
    if (!access.IsLocked() || strCatalogPath.IsEmpty())
    {
        CCatalogDocument doc;
        BOOL bLoaded = doc.LoadFile(strCatalogPath);
        body(doc, bLoaded);
        return;
    }
    CCatalogCache& cache = CCatalogCache::Instance();
    BOOL bLoaded = FALSE;
    CCatalogDocument& doc = cache.Document(strCatalogPath, bLoaded);
    cache.BeginUse();
    try
    {
        body(doc, bLoaded);
    }
    catch (...)
    {
        cache.Discard();
        cache.EndUse();
        throw;
    }
    cache.EndUse();
}

// The writers' course, and the readers' that must see no change between the
// load and their last read: the lock held from before the document is
// taken to the end, the document of the file as it stands (a file that does
// not load gives an empty one), then body(doc, pszPath). The body either
// leaves the document as it found it or saves it with SaveCatalog.
// pszCatalogPath NULL: the application's catalogue, its path read under the
// lock.
template <class Body>
BOOL AccessCatalog(LPCSTR pszCatalogPath, Body body, CatalogFailure nFailure = CATALOG_REPORT_FAILURE)
{
    CCatalogAccess access;
    access.Lock();
    try
    {
        CString strCatalogPath = pszCatalogPath ? CString(pszCatalogPath) : CCatalogAccess::GetCatalogPath();
        UseCatalogDocument(access, strCatalogPath,
                           [&](CCatalogDocument& doc, BOOL) { body(doc, (LPCSTR)strCatalogPath); });
        return TRUE;
    }
    catch (const _com_error& e)
    {
        access.Fail(e, nFailure == CATALOG_REPORT_FAILURE);
        return FALSE;
    }
}

// The readers' course: the application's catalogue as it stands, read by
// body(doc) under the lock; the body changes nothing. FALSE, the body not
// run, also when the file did not load.
template <class Body> BOOL ReadCatalog(Body body, CatalogFailure nFailure = CATALOG_REPORT_FAILURE)
{
    CCatalogAccess access;
    access.Lock();
    try
    {
        BOOL bRead = FALSE;
        UseCatalogDocument(access, CCatalogAccess::GetCatalogPath(), [&](CCatalogDocument& doc, BOOL bLoaded) {
            bRead = bLoaded;
            if (bLoaded)
                body(doc);
        });
        return bRead;
    }
    catch (const _com_error& e)
    {
        access.Fail(e, nFailure == CATALOG_REPORT_FAILURE);
        return FALSE;
    }
}

// The two courses an access of the catalogue file takes (see
// CCatalogAccess), written once for every accessor. The body is a callable
// that works on the access's private document; it leaves early with a plain
// return and hands its results out through what it captures.
//
// Either frame catches the COM error of a failed DOM call and returns FALSE;
// with CATALOG_REPORT_FAILURE the report is shown once the lock is left and
// COM ended, with CATALOG_SILENT_FAILURE the access ends without one.
#pragma once

#include "CCatalogAccess.h"
#include "CCatalogDocument.h"
#include "CatalogFile.h"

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

// The writers' course, and the readers' that must see no change between the
// load and their last read: the lock held from before the document exists
// to the end, the file loaded (a file that does not load leaves the
// document empty), then body(doc, pszPath); the body saves with SaveCatalog
// when it changed something. pszCatalogPath NULL: the application's
// catalogue, its path read under the lock.
template <class Body>
BOOL AccessCatalog(LPCSTR pszCatalogPath, Body body, CatalogFailure nFailure = CATALOG_REPORT_FAILURE)
{
    CCatalogAccess access;
    access.Lock();
    try
    {
        CString strCatalogPath = pszCatalogPath ? CString(pszCatalogPath) : CCatalogAccess::GetCatalogPath();
        CCatalogDocument doc;
        doc.LoadFile(strCatalogPath);
        body(doc, (LPCSTR)strCatalogPath);
        return TRUE;
    }
    catch (const _com_error& e)
    {
        access.Fail(e, nFailure == CATALOG_REPORT_FAILURE);
        return FALSE;
    }
}

// The readers' course: the application's catalogue loaded with the lock
// held only while it loads, then body(doc) on the private copy. FALSE, the
// body not run, also when the file did not load.
template <class Body> BOOL ReadCatalog(Body body, CatalogFailure nFailure = CATALOG_REPORT_FAILURE)
{
    CCatalogAccess access;
    try
    {
        CCatalogDocument doc;
        access.Lock();
        BOOL bLoaded = doc.LoadFile(CCatalogAccess::GetCatalogPath());
        access.Unlock();
        if (!bLoaded)
            return FALSE;
        body(doc);
        return TRUE;
    }
    catch (const _com_error& e)
    {
        access.Fail(e, nFailure == CATALOG_REPORT_FAILURE);
        return FALSE;
    }
}

/*
 * Carries out one catalogue access's lifetime: COM initialised at construction, the two-part lock
 * taken and left on request, and on destruction the lock left, COM ended and any recorded failure
 * report shown, in that order.
 */
#include "CCatalogAccess.h"
#include "CCatalogFileLock.h"
#include "CNSFApp.h"
#include "ComErrorReport.h"

CCatalogAccess::CCatalogAccess()
    : m_bLocked(FALSE)
    , m_pFileLock(NULL)
    , m_bFailed(FALSE)
{
    // A thread already in another apartment model keeps it; such an
    // access does not end COM either.
    m_bComInitialised = SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED));
}

CCatalogAccess::~CCatalogAccess()
{
    // Unlock runs first, so the locks are left before COM ends and before a report box can wait on
    // the user.
    Unlock();
    if (m_bComInitialised)
        CoUninitialize();
    if (!m_strReport.IsEmpty())
        ShowComErrorReport(m_strReport);
}

void CCatalogAccess::Lock()
{
    CNSFApp* pApp = NSFGetApp();
    // Without an application nothing is taken and m_bLocked stays FALSE, so the matching Unlock
    // does nothing.
    if (m_bLocked || !pApp)
        return;
    pApp->m_csCatalog.Lock();
    m_pFileLock = new CCatalogFileLock(pApp->GetCatalogPath());
    m_bLocked = TRUE;
}

void CCatalogAccess::Unlock()
{
    if (!m_bLocked)
        return;
    m_bLocked = FALSE;
    // The cross-process lock goes before the critical section, the reverse of Lock.
    delete m_pFileLock;
    m_pFileLock = NULL;
    NSFGetApp()->m_csCatalog.Unlock();
}

void CCatalogAccess::Fail(const _com_error& e, BOOL bReport)
{
    m_bFailed = TRUE;
    // Only the first reported failure's text is kept.
    if (bReport && m_strReport.IsEmpty())
        m_strReport = FormatComErrorReport(e);
}

CString CCatalogAccess::GetCatalogPath()
{
    CNSFApp* pApp = NSFGetApp();
    return pApp ? pApp->GetCatalogPath() : CString();
}

CString CCatalogAccess::GetCacheRoot()
{
    CNSFApp* pApp = NSFGetApp();
    return pApp ? pApp->GetCacheRoot() : CString();
}

// The course of one access to the catalogue file:
//
//   CCatalogAccess access;           // COM initialised on this thread
//   try {
//       access.Lock();               // before the document is taken
//       CCatalogDocument& doc = ...  // the file as it stands: the process's
//                                    // kept copy (CCatalogCache)
//       ... select, read, change ...
//       PauseBeforeSave(path); doc.SaveFile(path);
//   } catch (const _com_error& e) {
//       access.Fail(e);              // the report, once the access is over
//   }
//                                    // ~: lock left, COM ended, report shown
//
// The accessors take that course through AccessCatalog and ReadCatalog
// (CatalogAccessFrame.h) rather than writing it out each time.
//
// The catalogue lock is two: the in-process critical section and, inside
// it, the lock that every process on the same file shares
// (CCatalogFileLock); Lock takes both in that order and Unlock leaves them
// in the reverse one.
//
// Whatever path leaves the access, the catalogue lock is left exactly as
// often as it was taken and COM is ended exactly once (only when this
// access's initialisation succeeded). The COM error report is formatted at
// the failure and shown only after the lock is left and COM ended, so a box
// waiting for the user never holds up the other threads' accesses.
#pragma once

#include "afx.h"
#include "comdef.h"

class CCatalogFileLock;

class CCatalogAccess
{
public:
    CCatalogAccess();
    ~CCatalogAccess();

    // Takes the catalogue lock (CNSFApp::m_csCatalog, then the file's
    // cross-process lock) unless already held.
    void Lock();
    // Leaves both when held.
    void Unlock();
    BOOL IsLocked() const { return m_bLocked; }

    // Records the failure; with bReport the COM error report is shown when
    // the access ends.
    void Fail(const _com_error& e, BOOL bReport = TRUE);
    BOOL HasFailed() const { return m_bFailed; }

    // The application's paths (copies; empty without a session).
    static CString GetCatalogPath();
    static CString GetCacheRoot();

private:
    CCatalogAccess(const CCatalogAccess&);
    CCatalogAccess& operator=(const CCatalogAccess&);

    BOOL m_bComInitialised;
    BOOL m_bLocked;
    CCatalogFileLock* m_pFileLock;
    BOOL m_bFailed;
    CString m_strReport;
};

// One job: what its producer fills in, the type that says which body runs
// it, and what the body reports back. A producer allocates the record on the
// heap and hands it to a job queue, which owns it from then on; the job
// thread runs a copy (operator=) and the queue destroys the queued record
// when the job has run.
//
// Each record has an id of its own, unique in the process and never reused:
// the Jobs menu and its cancel entries name a job by its id, so a job that
// ended since the menu was built can never be mistaken for a new record that
// happens to live at the same address. A copy carries the id of its source.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "JobType.h"
#include "UploadItem.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

class CNSFShellFolder;
class CCatalogDocument;
struct IXMLDOMNode;

class CJobRecord
{
public:
    CJobRecord();
    // As operator=: the same job, not cancelled.
    CJobRecord(const CJobRecord& src);
    // Frees what the record owns (texts, arrays, lists); not the item IDs,
    // the new-name text or the folder.
    virtual ~CJobRecord();

    // Copies every member but the cancel flag: texts, arrays and lists deep,
    // item IDs, the name text, the window and the folder as pointers. The id
    // is copied too: the copy stands for the same job.
    CJobRecord& operator=(const CJobRecord& src);

    void Cancel() { m_bCancel = 1; }
    BOOL IsCancelled() const { return m_bCancel != 0; }
    DWORD GetJobId() const { return m_dwJobId; }

    // Upload progress over all items, 0 to 100.
    int GetProgressPercent() const;
    int GetFileCount() const { return (int)m_vecItems.size(); }
    int GetUploadedCount() const;
    // The bytes done of the first item whose cache path maps to the server
    // path; the item counts as uploaded once they reach its size. The count
    // is what the transfer reports, 32 bits: it is read unsigned and, for a
    // file of 4 GiB or more, continued above the bytes done so far.
    void UpdateFileProgress(LPCSTR pszServerPath, LONG nDone);
    // One "%s - ( %dKB / %dKB )" item (IDM_JOB_ITEM) per upload item,
    // inserted from position nFirst on.
    void AddFileMenuItems(HMENU hMenu, UINT nFirst) const;

    // The saved form of an upload job, below the catalogue's "jobs" element:
    //   <job owner><CopyFiles DropEffect FileOpFlags>
    //        <file source dest size inCache/>...</CopyFiles></job>
    // owner is the token of the process that runs the job (CProcessToken);
    // jobs saved by older clients have none.
    // Sizes are written as full 64-bit decimals; a negative size in a file
    // written by an older client is the low 32 bits of a size of 2 GiB or
    // more and reads back as that size.
    void WriteJobElement(CCatalogDocument& doc, IXMLDOMNode* pJobs) const;
    // One "file" element per item not uploaded yet.
    void WriteFileElements(CCatalogDocument& doc, IXMLDOMNode* pCopyFiles) const;
    // S_OK with the record filled as an upload job; E_FAIL for a saved job
    // that is incomplete (no CopyFiles, a missing attribute). A failure of
    // the XML component throws _com_error.
    HRESULT ReadJobElement(IXMLDOMNode* pJob);
    // The saved job's owner token; empty when it has none.
    static CString ReadJobOwner(IXMLDOMNode* pJob);
    // Makes this process the saved job's owner.
    static void ClaimJobElement(CCatalogDocument& doc, IXMLDOMNode* pJob);

    LPCITEMIDLIST m_pidlItem;           // JOB_RENAME: the item (not owned)
    LPCWSTR m_pwszNewName;              // JOB_RENAME: the new name (the producer's)
    LPITEMIDLIST m_pidlNew;             // JOB_RENAME result: shell allocator; see CJobProgressDlg
    CString m_strName;                  // JOB_NEW_FOLDER: the folder's name
    LPCITEMIDLIST* m_apidl;             // JOB_DELETE: the items (not owned)
    UINT m_cidl;                        // JOB_DELETE: number of items
    std::vector<UploadItem> m_vecItems; // uploads: the files
    std::vector<CString> m_vecFolders;  // uploads: cache paths of folders to create first
    DWORD m_dwDropEffect;               // uploads: the drop effect (1 copy)
    UINT m_nFileOpFlags;                // uploads: 0 asks before replacing, 2 replaces
    CStringArray m_arrPaths;            // publish, share, privatize: cache paths
    CStringArray m_arrMovePaths;        // JOB_MOVE: cache paths of the items
    CString m_strMoveDest;              // JOB_MOVE: cache path of the destination
    DWORD m_dwMoveEffect;               // JOB_MOVE: 2 moves, anything else is refused
    CStringArray m_arrUsers;            // JOB_REMOVE_SHARING: the users
    CString m_strResource;              // JOB_REMOVE_SHARING: the resource
    CString m_strTarget;                // JOB_SYNC_FOLDER: the folder; JOB_SHARE: the user
    HWND m_hNotifyWnd;                  // told when the job ends; NULL for none
    BOOL m_bBackground;                 // JOB_SYNC_ALL: the timer's refresh, whose findings are not shown
    LONG m_nType;                       // a JobType
    CNSFShellFolder* m_pFolder;         // the folder the job works in (not owned)
    HRESULT m_hrResult;                 // JOB_RENAME, JOB_DELETE: the result
    BYTE m_bCancel;                     // the user asked to cancel

private:
    DWORD m_dwJobId;
};

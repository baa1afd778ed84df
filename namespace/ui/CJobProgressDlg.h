// The modal waiting window under which every interactive operation runs:
// it puts its job on the interactive queue (queue A) when it opens and ends
// when job thread A reports the job done (WM_JOB_DONE), never before: it
// has no button, system menu or key that could end the wait.
//
//   CJobRecord* pJob = new CJobRecord();      // filled by the producer
//   CJobProgressDlg dlg(NULL);
//   dlg.SetJob(pJob);                         // the dialog owns it now
//   dlg.m_strText = "Moving Resources";
//   dlg.DoModal();                            // IDOK once the job has run
//   HRESULT hr = dlg.GetResult();             // rename, delete
//   LPITEMIDLIST pidl = dlg.DetachNewItem();  // rename; the caller frees it
//
// The queue destroys the job record when the job has run, so the results
// are taken from the job thread's record while it reports the end, and the
// producer reads them here, never from the record it queued.
#pragma once

#include "afxwin.h"
#include "afxcmn.h"
#include "JobsResource.h"

#include <shlobj.h>

class CJobRecord;

class CJobProgressDlg : public CDialog
{
public:
    enum
    {
        IDD = IDD_JOB_PROGRESS
    };

    explicit CJobProgressDlg(CWnd* pParent = NULL);
    virtual ~CJobProgressDlg();

    // Attaches the job; from here on the dialog owns it until it queues it
    // (a dialog that never opened destroys it).
    void SetJob(CJobRecord* pJob);

    // The job's result and its new item ID (shell allocator) as the job
    // thread reported them; S_OK and NULL before.
    HRESULT GetResult() const { return m_hrResult; }
    LPITEMIDLIST DetachNewItem();
    BOOL IsJobDone() const { return m_bJobDone; }

    CJobRecord* m_pJob;
    CAnimateCtrl m_ctlAnimation;
    CString m_strText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter, Escape and closing the window do not end the wait.
    void OnOK() override;
    void OnCancel() override;
    afx_msg LRESULT OnJobDone(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    HRESULT m_hrResult;
    LPITEMIDLIST m_pidlNew;
    BOOL m_bJobDone;
};

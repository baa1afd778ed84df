#include "JobMessages.h"

#include "CJobQueue.h"
#include "CJobThread.h"
#include "CNSFApp.h"
#include "CSkippedItems.h"

#include "CResponse.h"

#include "AfxCompilerWorkarounds.h"
#include "CCriticalSection.h"
#include "CSingleLock.h"

#include <vector>

namespace
{
const char kSkippedBySync[] = "These items on the server were left out of the local cache:";

struct LastMessageTag;
CString& LastMessage()
{
    return AfxThreadLocal<CString, LastMessageTag>();
}

// The last text told of each kind.
CCriticalSection g_csNotices;
CString* const g_pLastNotices = new CString[NOTICE_KIND_COUNT];
volatile LONG g_nOpenNotices = 0;
CString* const g_pSyncStatusNote = new CString;

DWORD WINAPI NoticeThread(LPVOID pParam)
{
    std::vector<WCHAR>* pText = static_cast<std::vector<WCHAR>*>(pParam);
    std::vector<WCHAR> caption(64, 0);
    MultiByteToWideChar(CP_UTF8, 0, NSF_MESSAGE_CAPTION, -1, caption.data(), (int)caption.size() - 1);
    MessageBoxW(NULL, pText->data(), caption.data(), MB_OK);
    delete pText;
    InterlockedDecrement(&g_nOpenNotices);
    return 0;
}
} // namespace

void ShowJobNotice(JobNoticeKind nKind, const CString& strUtf8Text)
{
    if (nKind < 0 || nKind >= NOTICE_KIND_COUNT || strUtf8Text.IsEmpty())
        return;
    {
        CSingleLock lock(&g_csNotices, TRUE);
        if (g_pLastNotices[nKind] == strUtf8Text)
            return;
        g_pLastNotices[nKind] = strUtf8Text;
    }
    std::vector<WCHAR>* pText = new std::vector<WCHAR>(1, 0);
    int nChars = MultiByteToWideChar(CP_UTF8, 0, strUtf8Text, -1, NULL, 0);
    if (nChars > 0)
    {
        pText->resize(nChars);
        MultiByteToWideChar(CP_UTF8, 0, strUtf8Text, -1, pText->data(), nChars);
    }
    InterlockedIncrement(&g_nOpenNotices);
    HANDLE hThread = CreateThread(NULL, 0, NoticeThread, pText, 0, NULL);
    if (hThread)
    {
        CloseHandle(hThread);
        return;
    }
    // No thread to spare: told here rather than not at all.
    NoticeThread(pText);
}

void ForgetJobNotice(JobNoticeKind nKind)
{
    if (nKind < 0 || nKind >= NOTICE_KIND_COUNT)
        return;
    CSingleLock lock(&g_csNotices, TRUE);
    g_pLastNotices[nKind].Empty();
}

void TellSyncReport(const CSkippedItems& items, BOOL bShowLeftOut, BOOL bWholePass)
{
    SetSyncStatusNote(
        items.Only(CSkippedItems::UNREADABLE_REPLY).GetCount() > 0 ? "The server's answer could not be read" : "");
    // A folder's pass sees only part of the storage: meeting nothing there
    // says nothing of what a whole pass left out elsewhere.
    if (items.GetCount() == 0)
    {
        if (bWholePass)
            ForgetJobNotice(NOTICE_LEFT_OUT);
    }
    else if (bShowLeftOut)
        ShowJobNotice(NOTICE_LEFT_OUT, items.FormatText(kSkippedBySync));
    if (items.GetKeptTwiceCount() > 0)
        ShowJobNotice(NOTICE_KEPT_TWICE, items.FormatKeptTwice());
}

CString GetSyncStatusNote()
{
    CSingleLock lock(&g_csNotices, TRUE);
    return *g_pSyncStatusNote;
}

void SetSyncStatusNote(LPCSTR pszNote)
{
    CSingleLock lock(&g_csNotices, TRUE);
    *g_pSyncStatusNote = pszNote ? pszNote : "";
}

LONG OpenJobNoticeCount()
{
    return InterlockedCompareExchange((LONG*)&g_nOpenNotices, 0, 0);
}

void HaltCurrentJob()
{
    CJobThread* pThread = CJobThread::GetCurrent();
    CNSFApp* pApp = NSFGetApp();
    if (pThread && pApp && pThread->m_pQueue && pThread->m_pQueue == pApp->m_pUploadQueue)
        pThread->m_pQueue->HaltCurrent();
}

void ShowJobMessage(LPCSTR pszText)
{
    // A failed step: while its box waits, and after it unless another
    // transfer gets under way, the job is not shown as uploading.
    HaltCurrentJob();
    LastMessage() = pszText ? pszText : "";
    MessageBoxA(NULL, pszText, NSF_MESSAGE_CAPTION, MB_OK);
}

CString TakeLastJobMessage()
{
    CString strText = LastMessage();
    LastMessage().Empty();
    return strText;
}

CString ResponseMessage(const CResponse& response)
{
    const char* pszText = response.GetResponseMessage();
    return pszText ? pszText : "";
}

CString ResponseInformation(const CResponse& response)
{
    const char* pszText = response.GetResponseInformation();
    return pszText ? pszText : "";
}

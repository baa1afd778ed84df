#include "JobMessages.h"

#include "CConflictRecord.h"
#include "CJobQueue.h"
#include "CJobThread.h"
#include "CNSFApp.h"
#include "CKeptTwiceFiles.h"
#include "CSkippedItems.h"
#include "JobUserInterface.h"

#include "CResponse.h"

#include "AfxCompilerWorkarounds.h"
#include "CCriticalSection.h"
#include "CSingleLock.h"

#include <algorithm>
#include <set>
#include <string>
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
// The items of the last left-out box told (CSkippedItems::ItemKeys).
std::set<std::string>* const g_pToldLeftOut = new std::set<std::string>;

std::vector<WCHAR> WideText(UINT nCodePage, LPCSTR pszText)
{
    std::vector<WCHAR> wide(1, 0);
    int nChars = MultiByteToWideChar(nCodePage, 0, pszText ? pszText : "", -1, NULL, 0);
    if (nChars > 0)
    {
        wide.resize(nChars);
        MultiByteToWideChar(nCodePage, 0, pszText ? pszText : "", -1, wide.data(), nChars);
    }
    return wide;
}

DWORD WINAPI BoxThread(LPVOID pParam)
{
    std::vector<WCHAR>* pText = static_cast<std::vector<WCHAR>*>(pParam);
    std::vector<WCHAR> caption = WideText(CP_UTF8, NSF_MESSAGE_CAPTION);
    MessageBoxW(NULL, pText->data(), caption.data(), MB_OK);
    delete pText;
    InterlockedDecrement(&g_nOpenNotices);
    return 0;
}

// A box that no job waits for: ownerless, OK, on a thread of its own.
void OpenBoxOnItsOwnThread(const std::vector<WCHAR>& text)
{
    std::vector<WCHAR>* pText = new std::vector<WCHAR>(text);
    InterlockedIncrement(&g_nOpenNotices);
    HANDLE hThread = CreateThread(NULL, 0, BoxThread, pText, 0, NULL);
    if (hThread)
    {
        CloseHandle(hThread);
        return;
    }
    // No thread to spare: told here rather than not at all.
    BoxThread(pText);
}

BOOL IsOnUploadQueueThread()
{
    CJobThread* pThread = CJobThread::GetCurrent();
    CNSFApp* pApp = NSFGetApp();
    return pThread && pApp && pThread->m_pQueue && pThread->m_pQueue == pApp->m_pUploadQueue;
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
    OpenBoxOnItsOwnThread(WideText(CP_UTF8, strUtf8Text));
}

void ForgetJobNotice(JobNoticeKind nKind)
{
    if (nKind < 0 || nKind >= NOTICE_KIND_COUNT)
        return;
    CSingleLock lock(&g_csNotices, TRUE);
    g_pLastNotices[nKind].Empty();
    if (nKind == NOTICE_LEFT_OUT)
        g_pToldLeftOut->clear();
}

namespace
{
// A pass's left-out items are told when one of them was not told before: a
// pass that meets some of those again, and nothing else, has nothing new to
// say. What a whole pass meets is all that is left out; a folder's pass adds
// to what was told.
void TellLeftOut(const CSkippedItems& items, BOOL bWholePass)
{
    std::vector<CString> vecKeys = items.ItemKeys();
    std::set<std::string> keys;
    for (const CString& strKey : vecKeys)
        keys.insert(std::string(strKey));
    BOOL bNew = FALSE;
    {
        CSingleLock lock(&g_csNotices, TRUE);
        bNew = !std::includes(g_pToldLeftOut->begin(), g_pToldLeftOut->end(), keys.begin(), keys.end());
        if (bWholePass)
            *g_pToldLeftOut = keys;
        else
            g_pToldLeftOut->insert(keys.begin(), keys.end());
        g_pLastNotices[NOTICE_LEFT_OUT].Empty();
    }
    if (bNew)
        ShowJobNotice(NOTICE_LEFT_OUT, items.FormatText(kSkippedBySync, GetBoxPathShortener()));
}
} // namespace

void TellSyncReport(const CSkippedItems& items, const CKeptTwiceFiles& keptTwice, BOOL bShowLeftOut, BOOL bWholePass)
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
        TellLeftOut(items, bWholePass);
    TellKeptTwice(keptTwice);
}

void TellKeptTwice(const CKeptTwiceFiles& keptTwice)
{
    CNSFApp* pApp = NSFGetApp();
    CConflictRecord record(pApp ? pApp->GetCacheRoot() : CString());
    std::vector<CString> vecCopies = keptTwice.Copies();
    std::vector<CConflictRecord::Copy> vecLeft = record.TakeForTelling(vecCopies);
    if (vecLeft.empty() && keptTwice.GetCount() == 0)
        return;
    // Each is told as it happens, even in words told before (one name kept
    // twice again within the second its copy is named after): what was told
    // is the record's to say, not the text's.
    CKeptTwiceFiles all = keptTwice;
    for (const CConflictRecord::Copy& copy : vecLeft)
        all.Add(copy.strShown, copy.strCopyPath);
    OpenBoxOnItsOwnThread(WideText(CP_UTF8, all.FormatText()));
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
    if (IsOnUploadQueueThread())
        NSFGetApp()->m_pUploadQueue->HaltCurrent();
}

void ShowLeftOutBox(const CSkippedItems& items, LPCSTR pszIntro)
{
    if (items.GetCount() == 0)
        return;
    std::vector<WCHAR> text = WideText(CP_UTF8, items.FormatText(pszIntro, GetBoxPathShortener()));
    std::vector<WCHAR> caption = WideText(CP_UTF8, NSF_MESSAGE_CAPTION);
    MessageBoxW(NULL, text.data(), caption.data(), MB_OK);
}

void ShowJobBox(LPCSTR pszText)
{
    if (!IsOnUploadQueueThread())
    {
        MessageBoxA(NULL, pszText, NSF_MESSAGE_CAPTION, MB_OK);
        return;
    }
    OpenBoxOnItsOwnThread(WideText(CP_ACP, pszText));
}

void ShowJobMessage(LPCSTR pszText)
{
    // A failed step: after it, unless another transfer gets under way, the
    // job is not shown as uploading.
    HaltCurrentJob();
    LastMessage() = pszText ? pszText : "";
    ShowJobBox(pszText);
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

#include "JobMessages.h"

#include "CJobQueue.h"
#include "CJobThread.h"
#include "CNSFApp.h"

#include "CResponse.h"

#include "AfxCompilerWorkarounds.h"

namespace
{
struct LastMessageTag;
CString& LastMessage()
{
    return AfxThreadLocal<CString, LastMessageTag>();
}
} // namespace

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

#include "UploadProgressSink.h"

#include "CJobQueue.h"
#include "CNSFApp.h"

UploadProgressSink::UploadProgressSink(LPCSTR pszServerPath)
    : m_strServerPath(pszServerPath ? pszServerPath : "")
{
}

UploadProgressSink::~UploadProgressSink() {}

void UploadProgressSink::OnProgress(long bytesDone)
{
    CNSFApp* pApp = NSFGetApp();
    // The count travels as the transfer reports it, 32 bits; the record
    // continues a count that wrapped on a file of 4 GiB or more.
    if (pApp && pApp->m_pUploadQueue)
        pApp->m_pUploadQueue->UpdateCurrentFileProgress(m_strServerPath, (LONG)bytesDone);
}

// The progress object of one upload: the client library reports the bytes
// sent so far, and the sink writes them into the running upload job of the
// upload queue (queue B), where the Jobs menu and the upload progress window
// read them.
#pragma once

#include "afx.h"
#include "ProgressSink.h"

class UploadProgressSink : public ProgressSink
{
public:
    // The server path of the file being uploaded.
    explicit UploadProgressSink(LPCSTR pszServerPath);
    ~UploadProgressSink() override;

    // Runs on the uploading thread, inside the transfer.
    void OnProgress(long bytesDone) override;

private:
    CString m_strServerPath;
};

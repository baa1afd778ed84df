// The windows the jobs open, as the jobs reach them (IJobWindows): the
// Publish Result and Confirm File Replace dialogs and the upload progress
// window.
#pragma once

#include "JobUserInterface.h"

class CJobWindows : public IJobWindows
{
public:
    void ShowPublishResult(LPCSTR pszText) override;
    HWND OpenUploadProgress() override;
    int ConfirmReplace(LPCSTR pszNewPath, DWORD dwExistingSize, time_t tExistingTime, DWORD dwNewSize,
                       const FILETIME& ftNewTime) override;
};

// The windows the core library opens, as it reaches them (IJobWindows,
// ILoginWindow): the Publish Result and Confirm File Replace dialogs, the
// upload progress window and the login dialog; with them the measure of
// paths in message boxes (CBoxPathShortener).
#pragma once

#include "JobUserInterface.h"

class CJobWindows : public IJobWindows, public ILoginWindow
{
public:
    // Makes these the dialogs of GetJobWindows and GetLoginWindow. Every
    // program that holds the module's code calls it once as it starts.
    static void Install();

    void ShowPublishResult(LPCSTR pszText) override;
    HWND OpenUploadProgress() override;
    int ConfirmReplace(LPCSTR pszNewPath, ULONGLONG nExistingSize, time_t tExistingTime, ULONGLONG nNewSize,
                       const FILETIME& ftNewTime) override;
    BOOL RunLogin(LoginDialogValues* pValues) override;
};

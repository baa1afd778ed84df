// The message boxes of the job bodies: ownerless, OK, "Parcelane 0.7",
// shown on the job's own thread.
#pragma once

#include "afx.h"

class CResponse;

void ShowJobMessage(LPCSTR pszText);
// On the upload queue's thread, marks its current job halted
// (CJobQueue::HaltCurrent); elsewhere nothing.
void HaltCurrentJob();
// The text of the last job message shown on this thread, taken (the next
// call gives "" until another is shown): a window that follows a job names
// the reason of its failure with it.
CString TakeLastJobMessage();

// The response's message, or "" when it has none.
CString ResponseMessage(const CResponse& response);
// The response's information, or "" when it has none.
CString ResponseInformation(const CResponse& response);

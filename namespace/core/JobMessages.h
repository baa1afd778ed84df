// The message boxes of the job bodies: ownerless, OK, "Parcelane 0.7",
// shown on the job's own thread.
#pragma once

#include "afx.h"

class CResponse;

void ShowJobMessage(LPCSTR pszText);

// The response's message, or "" when it has none.
CString ResponseMessage(const CResponse& response);
// The response's information, or "" when it has none.
CString ResponseInformation(const CResponse& response);

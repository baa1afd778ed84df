#include "JobMessages.h"

#include "CNSFApp.h"

#include "CResponse.h"

void ShowJobMessage(LPCSTR pszText)
{
    MessageBoxA(NULL, pszText, NSF_MESSAGE_CAPTION, MB_OK);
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

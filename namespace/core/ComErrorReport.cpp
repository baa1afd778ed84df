#include "ComErrorReport.h"
#include "JobMessages.h"

namespace
{
CString TextOrNull(const _bstr_t& text)
{
    const char* psz = text;
    return psz ? CString(psz) : CString("(null)");
}
} // namespace

CString FormatComErrorReport(const _com_error& e)
{
    CString strCode;
    // HRESULT is signed: without the cast to 32 unsigned bits a failure
    // code would print sign-extended to 64.
    strCode.Format("Code = 0x%08lx\n", (unsigned long)(ULONG)e.Error());

    CString strReport = strCode;
    strReport += "Code meaning = ";
    strReport += e.ErrorMessage();
    strReport += "\n";
    strReport += "IErrorInfo.Source = ";
    strReport += TextOrNull(e.Source());
    strReport += "\n";
    strReport += "IErrorInfo.Description = ";
    strReport += TextOrNull(e.Description());
    return strReport;
}

void ShowComErrorReport(LPCSTR pszText)
{
    // A background job's report must not hold its queue.
    ShowJobBox(pszText);
}

void ReportComError(const _com_error& e)
{
    ShowComErrorReport(FormatComErrorReport(e));
}

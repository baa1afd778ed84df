// The report shown when a call into the XML component fails: an ownerless
// message box with an OK button, captioned "Parcelane 0.7".
#pragma once

#include "afx.h"
#include "comdef.h"

// "Code = 0x%08lx\n" "Code meaning = %s\n" "IErrorInfo.Source = %s\n"
// "IErrorInfo.Description = %s"; "(null)" where the failure carries no
// error information.
CString FormatComErrorReport(const _com_error& e);

// Shows the report for e now: on the calling thread, or as the upload
// queue's job boxes open (ShowJobBox).
void ReportComError(const _com_error& e);

// Shows an already formatted report.
void ShowComErrorReport(LPCSTR pszText);

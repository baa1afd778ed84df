// The name of a partial file that this process writes now. While a claim is
// held, this process's own synchronisation leaves every partial file that
// carries its suffix (the client library's of it as well); once it is
// released, whatever is left under that suffix is litter, wherever it went:
// a folder renamed while the download came down takes the partial file
// with it, out of reach of the transfer that would have removed it.
#pragma once

#include "afx.h"

class CPartialFileClaim
{
public:
    // A new suffix of this process: ".<host pid>-<sequence>.parcelane-part".
    CPartialFileClaim();
    ~CPartialFileClaim();
    CPartialFileClaim(const CPartialFileClaim&) = delete;
    CPartialFileClaim& operator=(const CPartialFileClaim&) = delete;

    const CString& Suffix() const { return m_strSuffix; }

    // Whether a claim of this process holds a suffix that the file name
    // carries.
    static BOOL IsClaimed(LPCSTR pszPath);

private:
    CString m_strSuffix;
};

// A text that names this process while it lives, for the saved jobs: each
// process that shows the folder runs its own queue over the one catalogue,
// and a saved job carries the token of the process that took it, so that no
// other live process takes it too.
//
// The token is "<process id>:<GUID>": the GUID is never reused as a process
// id can be, and the id tells a process which saved jobs are its own
// without asking the module. The process proves it is alive by holding a
// named kernel object made from the token, which the system removes when
// the process ends, however it ends.
#pragma once

#include "afx.h"

class CProcessToken
{
public:
    // This process's token; made, with its object, at the first call.
    static CString ThisProcess();
    // Whether a live process holds the token (this one included). A text
    // that is not a token is held by nobody.
    static BOOL IsLive(LPCSTR pszToken);
    // The name of the token's object.
    static CString ObjectNameFor(LPCSTR pszToken);
    // Whether the text has a token's form: hexadecimal digits, ":", "-",
    // "{" and "}", at most 64 of them.
    static BOOL IsWellFormed(LPCSTR pszToken);
};

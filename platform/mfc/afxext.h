// Kept for code that includes the framework's extension header: everything
// it would bring is in afxwin.h and afxcmn.h here.
#pragma once

#include "afxwin.h"

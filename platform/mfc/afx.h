// Core of our framework subset: strings, collections, run-time classes,
// threads and the application object, time, files and message boxes.
// Windows and dialogs come with afxwin.h.
#pragma once

#include <windows.h>

#include "AfxDiagnostics.h"
#include "AfxMessageBox.h"
#include "AfxModule.h"
#include "CFile.h"
#include "CFileStatus.h"
#include "CObject.h"
#include "CString.h"
#include "CTime.h"
#include "CTimeSpan.h"
#include "CWinApp.h"
#include "CWinThread.h"
#include "afxcoll.h"

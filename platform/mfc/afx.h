// Core of our framework subset: strings, collections, threads and locks,
// time, files, the application object and message boxes.
#pragma once

#include <windows.h>

#include "AfxDiagnostics.h"
#include "AfxModule.h"
#include "CObject.h"
#include "CString.h"
#include "afxcoll.h"

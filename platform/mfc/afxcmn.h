// Common-control wrappers of our framework subset. Programs initialise the
// common controls (InitCommonControlsEx) before making them.
#pragma once

#include "afxwin.h"

#include <commctrl.h>

#include "CAnimateCtrl.h"
#include "CImageList.h"
#include "CProgressCtrl.h"
#include "CTabCtrl.h"

// Windows of our framework subset: message maps, CWnd, dialogs and data
// exchange, the standard controls, menus and the GDI wrappers, on top of the
// core (afx.h). Property sheets are in afxdlgs.h, common controls in afxcmn.h.
#pragma once

#include "afx.h"

#include "AfxHandleMap.h"
#include "CBitmap.h"
#include "CBrush.h"
#include "CButton.h"
#include "CCheckListBox.h"
#include "CCmdTarget.h"
#include "CDC.h"
#include "CDataExchange.h"
#include "CDialog.h"
#include "CEdit.h"
#include "CFont.h"
#include "CGdiObject.h"
#include "CListBox.h"
#include "CMenu.h"
#include "CPen.h"
#include "CPoint.h"
#include "CRect.h"
#include "CRgn.h"
#include "CSize.h"
#include "CStatic.h"
#include "CWnd.h"

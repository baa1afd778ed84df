// Commands and private messages of the view window ("ParcelaneViewClass"):
// its merged menu, accelerators, toolbar buttons and context menus all
// arrive there as these WM_COMMAND identifiers.
#pragma once

#include <windows.h>

#ifndef IDM_REFRESH
#define IDM_REFRESH 710
#endif
#define IDM_OPEN 768
#define IDM_COPY 769
#define IDM_CUT 770
#define IDM_DELETE 772
#define IDM_PROPERTIES 773
#define IDM_PASTE 775
#define IDM_NEW_FOLDER 782
#define IDM_RENAME 783
#define IDM_SELECT_ALL 785
#define IDM_INVERT_SELECTION 786
#define IDM_HELP_TOPICS 814
#define IDM_SYNC_ALL 835
#define IDM_SYNC_FOLDER 836
#define IDM_ITEM_PROPERTIES 1126
#define IDM_VIEW_LARGEICONS 6002
#define IDM_VIEW_SMALLICONS 6003
#define IDM_VIEW_DETAILS 6004
#define IDM_VIEW_LIST 6005
#define IDM_PUBLISH 6008
#define IDM_SHARE 6009
#define IDM_MAKE_PRIVATE 6010

#define WM_NSF_BROWSESELECTED (WM_USER + 100)
#define WM_NSF_DELETESELECTED (WM_USER + 101)
#ifndef WM_NSF_TICK
#define WM_NSF_TICK (WM_USER + 104)
#endif
#define WM_NSF_GETLISTVIEW (WM_USER + 105)

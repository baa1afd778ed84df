// Resource ids of Parcmenu.rc.
#pragma once

#define IDR_PARCCONTEXT 101 // registry script
#define IDB_MENU_BITMAP 102 // 14 x 14, beside the "Parcelane" item
#define IDB_BANNER 103

#define IDD_SHARE_FILE 105
#define IDC_SHARE_USER 1002

#define IDD_EMBED_HTML 106
#define IDC_COPY_TO_CLIPBOARD 1000
#define IDC_EMBED_TEXT 1001

// Resource ids of Renovo.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_RENOVO_DIALOG 102
#define IDI_TRAY 106
#define IDI_CHECKING_FIRST 112
#define IDI_CHECKING_LAST 116
#define IDI_DOWNLOADING_FIRST 121
#define IDI_DOWNLOADING_LAST 129
#define IDR_MAINFRAME 128
#define IDR_POPUP 129
#define IDD_UPDATE_PROMPT 130
#define IDB_BANNER 242

#define IDC_VIEW_CHANGES 1000
#define IDC_PROMPT_TEXT 1001
#define IDC_BANNER 1002

#define IDM_ABOUTBOX 0x0010
#define ID_TRAY_ABOUT_US 32771
#define ID_TRAY_EXIT 32772

// The tray icon's own id, the same as its menu's.
#define TRAY_ICON_ID IDR_POPUP

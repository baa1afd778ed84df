// Resource ids of the framework's window-layer tests.
#pragma once

// A plain Win32 dialog for the driver's own tests.
#define IDD_DRIVER 100
#define IDC_DRIVER_EDIT 1001
#define IDC_DRIVER_CHECK 1002
#define IDC_DRIVER_ASK 1003

// Data exchange.
#define IDD_DDX 110
#define IDC_DDX_TEXT 1101
#define IDC_DDX_INT 1102
#define IDC_DDX_UINT 1103
#define IDC_DDX_LONG 1104
#define IDC_DDX_CHECK 1105
#define IDC_DDX_RADIO1 1106
#define IDC_DDX_RADIO2 1107
#define IDC_DDX_RADIO3 1108
#define IDC_DDX_END42 1109

// Property pages and a dialog hosting a sheet.
#define IDD_PAGE1 120
#define IDC_PAGE1_EDIT 1201
#define IDD_PAGE2 121
#define IDC_PAGE2_CHECK 1211
#define IDD_HOST 122
#define IDC_HOST_FRAME 1221
#define IDS_PAGE1_TITLE 123

// Controls.
#define IDD_CONTROLS 130
#define IDC_CHECKLIST 1301
#define IDC_PLAINLIST 1302

// Menus.
#define IDR_TESTMENU 140
#define ID_TEST_FIRST 1401
#define ID_TEST_SECOND 1402
#define ID_TEST_THIRD 1403

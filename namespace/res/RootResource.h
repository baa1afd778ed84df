// Resource ids of Root.rc: the account dialog, the root property page, the
// legend bitmaps and the account icon.
#pragma once

// Root property page (title IDS_ROOT_PAGE_TITLE)
#define IDD_ROOT_PAGE 107
#define IDC_ROOT_LABEL 209
#define IDC_ROOT_USED 210
#define IDC_ROOT_FREE 211
#define IDC_ROOT_CAPACITY 212
#define IDC_ROOT_USER 213
#define IDC_ROOT_PIE 215

// Legend squares: used (blue) and free (magenta)
#define IDB_LEGEND_USED 224
#define IDB_LEGEND_FREE 225

#define IDI_ACCOUNT 233

// Account dialog
#define IDD_ACCOUNT 251
#define IDC_ACCOUNT_TAB 201
#define IDC_ACCOUNT_ICON 203
#define IDC_ACCOUNT_PIE 215
#define IDC_ACCOUNT_HEADING 229
#define IDC_ACCOUNT_USED 230
#define IDC_ACCOUNT_FREE 231
#define IDC_ACCOUNT_CAPACITY 232
#define IDC_ACCOUNT_CAPACITY_SHORT 237
#define IDC_ACCOUNT_EMAIL 241
#define IDC_ACCOUNT_UPGRADE 245
#define IDC_ACCOUNT_USED_SHORT 247
#define IDC_ACCOUNT_FREE_SHORT 248
#define IDC_ACCOUNT_BANDWIDTH_ALLOWED 249
#define IDC_ACCOUNT_BANDWIDTH_USED 250

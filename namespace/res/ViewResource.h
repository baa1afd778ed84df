// Resource ids of View.rc: the view's accelerators, menu, toolbar bitmap,
// status-bar icons and delete questions.
#pragma once

#define IDR_VIEW_MENU 212
#define IDB_VIEW_TOOLBAR 215
#define IDR_VIEW_ACCELERATORS 222
#define IDI_VIEW_READY 238
#define IDI_VIEW_OFFLINE 239
#define IDI_VIEW_USER 240
#define IDI_VIEW_BUSY 248

#define IDS_DELETE_ONE 1
#define IDS_DELETE_MANY 2

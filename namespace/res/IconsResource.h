// Resource ids of Icons.rc: the item icons and overlay images of the icon
// cache.
#pragma once

#define IDI_ITEM_PRIVATE 233 // the account icon, in Root.rc
#define IDI_ITEM_PUBLIC 234  // also the live folder's overlay
#define IDI_ITEM_SHARED 235
#define IDI_OVERLAY_PUBLIC 249
#define IDI_OVERLAY_SHARED 270 // where the system has no share overlay

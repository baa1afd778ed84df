// The overlay codes of item icons. A code is also the index of its image in
// the icon cache's two overlay lists.
#pragma once

enum NSFOverlay
{
    NSF_OVERLAY_NONE = 0,
    NSF_OVERLAY_PUBLIC = 1,
    NSF_OVERLAY_SHARED = 2,
    NSF_OVERLAY_LIVE = 3
};

struct NSFItemData;

// The overlay of a folder item's icon: live before public before shared.
int FolderOverlayOf(const NSFItemData& data);

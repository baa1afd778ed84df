// Resource ids of Menus.rc; the commands are the view's (ViewCommands.h).
#pragma once

#include "ViewCommands.h"

// The local item menu, for a selection with cache copies.
#define IDR_LOCAL_ITEM_MENU 403

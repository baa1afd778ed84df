/*
 * Implements the record's reset and its one query; the constructor goes through Clear, so every
 * counter and handle starts at zero or null and every collection empty, and the same Clear lets
 * one record be reused between test steps.
 */
#include "CBrowserRecord.h"

CBrowserRecord::CBrowserRecord()
{
    Clear();
}

void CBrowserRecord::Clear()
{
    controlMessages.clear();
    statusParts.clear();
    statusTexts.clear();
    statusIcons.clear();
    statusTips.clear();
    statusText.clear();
    statusTextHistory.clear();
    toolbarBitmaps.clear();
    toolbarBitmapCounts.clear();
    toolbarStrings.clear();
    toolbarButtons.clear();
    toolbarItemsFlags = 0;
    setToolbarItemsCalls = 0;
    buttonEnabled.clear();
    buttonChecked.clear();
    insertMenusCalls = 0;
    removeMenusCalls = 0;
    setMenuCalls = 0;
    sharedMenu = NULL;
    menuTarget = NULL;
    viewWindowActiveCalls = 0;
    translateAcceleratorCalls = 0;
    enableModeless.clear();
    browsedIds.clear();
    browseFlags.clear();
    viewStateModes.clear();
    defaultCommandCalls = 0;
    stateChanges.clear();
    includeObjectCalls = 0;
}

// Counts delivered and undelivered messages alike, since the delivered flag is not checked; for
// example two SB_SETTEXTA messages to FCW_STATUS and one SB_SETPARTS give 2 for (FCW_STATUS,
// SB_SETTEXTA).
int CBrowserRecord::CountControlMessages(UINT id, UINT msg) const
{
    int n = 0;
    for (const HostControlMessage& m : controlMessages)
        if (m.id == id && m.msg == msg)
            ++n;
    return n;
}

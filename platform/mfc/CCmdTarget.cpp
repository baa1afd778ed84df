/*
 * Searches the chain of message maps, most derived first, for the entry matching a message, and
 * runs the handlers of WM_COMMAND entries.
 */
#include "CCmdTarget.h"

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map holds only the end marker and has no base, which ends every search.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, NULL, (AFX_PMSG)0}};
    static const AFX_MSGMAP map = {NULL, &entries[0]};
    return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const
{
    bool withId = nMessage == WM_COMMAND || nMessage == WM_NOTIFY;
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : NULL)
    {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e)
        {
            // Registered-message entries compare the message number stored at pnRegistered, which
            // is known only at run time, and ignore code and id.
            if (e->nMessage == AFX_REGISTERED_MESSAGE)
            {
                if (*e->pnRegistered == nMessage)
                    return e;
                continue;
            }
            if (e->nMessage != nMessage)
                continue;
            // Example: an ON_COMMAND_RANGE entry for ids 100 to 110 with code 0 matches WM_COMMAND
            // code 0, id 105, but not id 111.
            if (withId && (e->nCode != nCode || nID < e->nID || nID > e->nLastID))
                continue;
            if (nMessage == WM_COMMAND + WM_REFLECT_BASE || nMessage == WM_NOTIFY + WM_REFLECT_BASE)
            {
                if (e->nCode != nCode)
                    continue;
            }
            return e;
        }
    }
    return NULL;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, (UINT)nCode, nID);
    if (!e)
        return FALSE;
    // Range handlers get the command id; every other entry is called with no arguments.
    if (e->nSig == AfxSig_vw)
        (this->*AfxLoadHandler<void (CCmdTarget::*)(UINT)>(e->pfn))(nID);
    else
        (this->*e->pfn)();
    return TRUE;
}

/*
 * Builds the right-click menu for cached items. SetPaths parses the first path through the desktop
 * folder to bind its parent folder, and scans every path for the neighbourhood marker. TrackMenu
 * needs that folder and returns 0 without it. It loads the menu resource once, grays the change
 * commands for neighbourhood items, shows the popup and forwards the choice to the owner as a
 * message. Reset and the destructor release the folder and the menu.
 */
#include "CLocalItemMenu.h"

#include "CNSFApp.h"
#include "MenusResource.h"
#include "NSFAtl.h"

namespace
{
const char kNotInCache[] = "This item doesn't exist in the local cache. Please try after refreshing the cache.";
const char kNeighbourhood[] = "MY NEIGHBOURHOOD";

// What a partner shares can be read, never changed from here.
const UINT kNeighbourhoodGrayed[] = {IDM_SHARE, IDM_PUBLISH, IDM_MAKE_PRIVATE, IDM_CUT, IDM_RENAME, IDM_DELETE};

void FreeItemIdList(LPITEMIDLIST pidl)
{
    if (!pidl)
        return;
    // Uses the module's shell allocator when one is set, and CoTaskMemFree otherwise.
    if (g_pMalloc)
        g_pMalloc->Free(pidl);
    else
        CoTaskMemFree(pidl);
}
} // namespace

CLocalItemMenu::CLocalItemMenu()
    : m_pMenu(NULL)
    , m_bNeighbourhood(FALSE)
    , m_pParentFolder(NULL)
    , m_bBound(FALSE)
{
}

CLocalItemMenu::~CLocalItemMenu()
{
    Reset();
}

void CLocalItemMenu::Reset()
{
    if (m_pParentFolder)
    {
        m_pParentFolder->Release();
        m_pParentFolder = NULL;
    }
    if (m_pMenu)
    {
        m_pMenu->DestroyMenu();
        delete m_pMenu;
        m_pMenu = NULL;
    }
}

void CLocalItemMenu::SetPaths(const CStringArray& paths)
{
    // Releasing first keeps a repeated SetPaths from leaking the previous folder's reference.
    if (m_pParentFolder)
    {
        m_pParentFolder->Release();
        m_pParentFolder = NULL;
    }
    m_bNeighbourhood = FALSE;

    if (paths.GetSize() > 0)
    {
        CComPtr<IShellFolder> pDesktop;
        LPITEMIDLIST pidl = NULL;
        if (SUCCEEDED(SHGetDesktopFolder(&pDesktop)) && pDesktop)
        {
            CString strFirst = paths.GetAt(0);
            // With -1 the count includes the terminating null, and 0 means the conversion failed.
            int nChars = MultiByteToWideChar(CP_ACP, 0, strFirst, -1, NULL, 0);
            if (nChars > 0)
            {
                WCHAR* pwszPath = new WCHAR[nChars];
                MultiByteToWideChar(CP_ACP, 0, strFirst, -1, pwszPath, nChars);
                ULONG nEaten = 0;
                if (FAILED(pDesktop->ParseDisplayName(NULL, NULL, pwszPath, &nEaten, &pidl, NULL)))
                    pidl = NULL;
                delete[] pwszPath;
            }
            if (pidl)
            {
                m_pParentFolder = BindToParent(pDesktop, pidl);
                FreeItemIdList(pidl);
            }
        }
        // The box also appears when the desktop folder cannot be obtained, and m_bBound is still
        // set.
        if (!pidl)
            MessageBoxA(NULL, kNotInCache, NSF_MESSAGE_CAPTION, MB_OK);
    }

    for (INT_PTR i = 0; i < paths.GetSize(); ++i)
    {
        CString strUpper = paths.GetAt(i);
        strUpper.MakeUpper();
        // The marker is already uppercase, so uppercasing the path makes the match
        // case-insensitive; for example "...\My Neighbourhood\x" matches.
        if (strUpper.Find(kNeighbourhood) >= 0)
            m_bNeighbourhood = TRUE;
    }
    m_bBound = TRUE;
}

IShellFolder* CLocalItemMenu::BindToParent(IShellFolder* pDesktop, LPCITEMIDLIST pidlAbsolute)
{
    // A one-item path lies on the desktop itself.
    LPITEMIDLIST pidlParent = ILClone(pidlAbsolute);
    if (!pidlParent)
        return NULL;
    IShellFolder* pParent = NULL;
    // For a desktop item [X], removing X leaves an empty list (cb 0), so the desktop itself is the
    // parent. For [Computer, C:] the list [Computer] remains and is bound.
    if (ILRemoveLastID(pidlParent) && pidlParent->mkid.cb != 0)
    {
        if (FAILED(pDesktop->BindToObject(pidlParent, NULL, IID_IShellFolder, (void**)&pParent)))
            pParent = NULL;
    }
    else
    {
        // The desktop gets its own reference for the caller to release, apart from the reference
        // the caller's CComPtr drops.
        pDesktop->AddRef();
        pParent = pDesktop;
    }
    ILFree(pidlParent);
    return pParent;
}

void CLocalItemMenu::DisableForNeighbourhood(HMENU hPopup)
{
    for (UINT nCommand : kNeighbourhoodGrayed)
        EnableMenuItem(hPopup, nCommand, MF_BYCOMMAND | MF_GRAYED);
}

int CLocalItemMenu::TrackMenu(HWND hwndOwner, int x, int y)
{
    if (!m_pParentFolder)
        return 0;

    // The menu is loaded on the first call and reused until Reset.
    if (!m_pMenu)
    {
        CMenu* pMenu = new CMenu;
        if (!pMenu->LoadMenu(IDR_LOCAL_ITEM_MENU))
        {
            delete pMenu;
            return 0;
        }
        m_pMenu = pMenu;
    }
    HMENU hPopup = GetSubMenu(m_pMenu->m_hMenu, 0);
    if (!hPopup)
        return 0;
    // Makes the item at position 0 the bold default.
    SetMenuDefaultItem(hPopup, 0, TRUE);
    if (m_bNeighbourhood)
        DisableForNeighbourhood(hPopup);

    // TPM_RETURNCMD returns the chosen ID (0 when dismissed) instead of posting WM_COMMAND.
    UINT nChoice = (UINT)TrackPopupMenu(hPopup, TPM_RETURNCMD, x, y, 0, hwndOwner, NULL);
    if (nChoice != 0 && NSFGetApp()->m_bLoggedIn)
        ForwardCommand(hwndOwner, nChoice);
    // 1 is returned even when the menu was dismissed or nobody is logged in.
    return 1;
}

void CLocalItemMenu::ForwardCommand(HWND hwndOwner, UINT nCommand)
{
    switch (nCommand)
    {
    case IDM_OPEN:
    case IDM_COPY:
    case IDM_CUT:
    case IDM_RENAME:
    case IDM_PUBLISH:
    case IDM_SHARE:
    case IDM_MAKE_PRIVATE:
        SendMessageA(hwndOwner, WM_COMMAND, MAKEWPARAM(nCommand, 0), 0);
        break;
    case IDM_DELETE:
        // The view asks for confirmation and refreshes every open view.
        SendMessageA(hwndOwner, WM_NSF_DELETESELECTED, 0, 0);
        break;
    case IDM_PROPERTIES:
        // Properties is sent under a different command ID.
        SendMessageA(hwndOwner, WM_COMMAND, MAKEWPARAM(IDM_ITEM_PROPERTIES, 0), 0);
        break;
    default:
        break;
    }
}

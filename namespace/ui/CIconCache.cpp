#include "CIconCache.h"

#include "IconsResource.h"
#include "NSFItemId.h"

#include <shellapi.h>

#include <vector>

CIconCache g_IconCache;

namespace
{
const COLORREF kWhite = 0xFFFFFF;

BOOL CreateList(CImageList& list, int cx, int cy)
{
    if (!list.Create(cx, cy, ILC_COLOR32 | ILC_MASK, 4, 0))
        return FALSE;
    list.SetBkColor(kWhite);
    return TRUE;
}

// Appends an icon so that the list then holds nCount images; a missing icon
// becomes an empty image, so that the images after it keep their indexes.
void AddIcon(CImageList& list, HICON hIcon, int nCount)
{
    if (!list.m_hImageList)
        return;
    if (hIcon)
        list.Add(hIcon);
    if (list.GetImageCount() != nCount)
        ImageList_SetImageCount(list.m_hImageList, (UINT)nCount);
}

// The header of a 32-bit bitmap of cx x cy pixels, top row first.
BITMAPINFO TopDownArgb(int cx, int cy)
{
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    return bi;
}

// An icon drawn at cx x cy as straight (not premultiplied) ARGB pixels, top
// row first. Drawn once on black and once on white, so that icons with an
// alpha channel and icons with a mask alone come out alike.
bool DrawnPixels(HICON hIcon, int cx, int cy, std::vector<DWORD>& argb)
{
    BITMAPINFO bi = TopDownArgb(cx, cy);
    HDC hdc = CreateCompatibleDC(NULL);
    if (!hdc)
        return false;
    std::vector<DWORD> onBlack((size_t)cx * cy), onWhite((size_t)cx * cy);
    bool bDrawn = true;
    for (int pass = 0; pass < 2 && bDrawn; ++pass)
    {
        void* pBits = NULL;
        HBITMAP hbm = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &pBits, NULL, 0);
        if (!hbm)
        {
            bDrawn = false;
            break;
        }
        HGDIOBJ hOld = SelectObject(hdc, hbm);
        RECT rc = {0, 0, cx, cy};
        FillRect(hdc, &rc, (HBRUSH)GetStockObject(pass == 0 ? BLACK_BRUSH : WHITE_BRUSH));
        bDrawn = DrawIconEx(hdc, 0, 0, hIcon, cx, cy, 0, NULL, DI_NORMAL) != FALSE;
        GdiFlush();
        memcpy(pass == 0 ? onBlack.data() : onWhite.data(), pBits, onBlack.size() * sizeof(DWORD));
        SelectObject(hdc, hOld);
        DeleteObject(hbm);
    }
    DeleteDC(hdc);
    if (!bDrawn)
        return false;
    argb.resize(onBlack.size());
    for (size_t i = 0; i < argb.size(); ++i)
    {
        // On black a channel is c * a; on white c * a + (1 - a).
        int anAlpha[3], anColour[3];
        for (int ch = 0; ch < 3; ++ch)
        {
            int b = (onBlack[i] >> (8 * ch)) & 0xFF, w = (onWhite[i] >> (8 * ch)) & 0xFF;
            anAlpha[ch] = 255 - (w - b);
            anColour[ch] = b;
        }
        int a = (anAlpha[0] + anAlpha[1] + anAlpha[2]) / 3;
        if (a < 0)
            a = 0;
        if (a > 255)
            a = 255;
        DWORD px = (DWORD)a << 24;
        for (int ch = 0; ch < 3; ++ch)
        {
            int c = a ? anColour[ch] * 255 / a : 0;
            px |= (DWORD)(c > 255 ? 255 : c) << (8 * ch);
        }
        argb[i] = px;
    }
    return true;
}

// An icon of straight ARGB pixels: its colour with that alpha, its mask set
// where it is fully transparent.
HICON IconFromPixels(const std::vector<DWORD>& argb, int cx, int cy)
{
    BITMAPINFO bi = TopDownArgb(cx, cy);
    void* pBits = NULL;
    HDC hdc = GetDC(NULL);
    HBITMAP hbmColour = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &pBits, NULL, 0);
    ReleaseDC(NULL, hdc);
    if (!hbmColour)
        return NULL;
    memcpy(pBits, argb.data(), argb.size() * sizeof(DWORD));
    int nStride = ((cx + 15) / 16) * 2;
    std::vector<BYTE> mask((size_t)nStride * cy, 0);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            if ((argb[(size_t)y * cx + x] >> 24) == 0)
                mask[(size_t)y * nStride + x / 8] |= (BYTE)(0x80 >> (x % 8));
    HBITMAP hbmMask = CreateBitmap(cx, cy, 1, 1, mask.data());
    ICONINFO info;
    memset(&info, 0, sizeof info);
    info.fIcon = TRUE;
    info.hbmColor = hbmColour;
    info.hbmMask = hbmMask;
    HICON hIcon = hbmMask ? CreateIconIndirect(&info) : NULL;
    DeleteObject(hbmColour);
    if (hbmMask)
        DeleteObject(hbmMask);
    return hIcon;
}

// The icon with overlay image nOverlay of the list drawn over it, at the
// list's size. Composed here rather than by ImageList_Merge, which on some
// systems keeps only the overlay of two images with an alpha channel.
HICON MergeOne(HICON hIcon, int cx, int cy, HIMAGELIST hOverlays, int nOverlay)
{
    if (!hIcon || !hOverlays)
        return NULL;
    HICON hOverlay = ImageList_GetIcon(hOverlays, nOverlay, ILD_TRANSPARENT);
    std::vector<DWORD> base, top;
    bool bDrawn = hOverlay && DrawnPixels(hIcon, cx, cy, base) && DrawnPixels(hOverlay, cx, cy, top);
    if (hOverlay)
        DestroyIcon(hOverlay);
    if (!bDrawn)
        return NULL;
    for (size_t i = 0; i < base.size(); ++i)
    {
        // The overlay over the icon ("over" of straight alpha).
        int ta = (int)(top[i] >> 24), ba = (int)(base[i] >> 24);
        int a = ta + ba * (255 - ta) / 255;
        DWORD px = (DWORD)a << 24;
        for (int ch = 0; ch < 3; ++ch)
        {
            int tc = (int)((top[i] >> (8 * ch)) & 0xFF), bc = (int)((base[i] >> (8 * ch)) & 0xFF);
            int c = a ? (tc * ta + bc * ba * (255 - ta) / 255) / a : 0;
            px |= (DWORD)(c > 255 ? 255 : c) << (8 * ch);
        }
        base[i] = px;
    }
    return IconFromPixels(base, cx, cy);
}
} // namespace

CIconCache::CIconCache()
    : m_bReady(0)
{
}

CIconCache::~CIconCache()
{
    // The CImageList members destroy whatever they still hold. After Term
    // that is nothing: the module's globals go at process exit, when the
    // common controls may be gone already.
}

BOOL CIconCache::Init()
{
    CSingleLock lock(&m_lock, TRUE);
    m_imlSmall.DeleteImageList();
    m_imlLarge.DeleteImageList();
    m_imlOverlayLarge.DeleteImageList();
    m_imlOverlaySmall.DeleteImageList();

    int cxSmall = GetSystemMetrics(SM_CXSMICON), cySmall = GetSystemMetrics(SM_CYSMICON);
    int cxLarge = GetSystemMetrics(SM_CXICON), cyLarge = GetSystemMetrics(SM_CYICON);
    BOOL bLists = CreateList(m_imlSmall, cxSmall, cySmall);
    bLists = CreateList(m_imlLarge, cxLarge, cyLarge) && bLists;
    bLists = CreateList(m_imlOverlayLarge, cxLarge, cyLarge) && bLists;
    bLists = CreateList(m_imlOverlaySmall, cxSmall, cySmall) && bLists;

    m_aEntries.RemoveAll();

    IconPair def = LoadSystemIcons("file", FILE_ATTRIBUTE_NORMAL, 0);
    AddIconPair(def, "*");
    def.DestroyIcons();

    AddOverlayIcons();
    AddFolderIcons();
    return bLists;
}

void CIconCache::Term()
{
    CSingleLock lock(&m_lock, TRUE);
    m_imlSmall.Detach();
    m_imlLarge.Detach();
    // The overlay lists are the cache's alone: they go now, while the
    // common controls are still there.
    m_imlOverlayLarge.DeleteImageList();
    m_imlOverlaySmall.DeleteImageList();
    m_bReady = 0;
}

int CIconCache::GetIconIndex(LPCSTR pszKey, int nOverlay)
{
    CSingleLock lock(&m_lock, TRUE);
    int nIndex = FindIndex(pszKey, nOverlay);
    if (nIndex >= 0)
        return nIndex;
    IconPair pair = LoadFileTypeIcons(pszKey, nOverlay);
    nIndex = AddIconPair(pair, pszKey);
    pair.DestroyIcons();
    return nIndex;
}

int CIconCache::FindIndex(LPCSTR pszKey, int nOverlay)
{
    CSingleLock lock(&m_lock, TRUE);
    CString strKey(pszKey ? pszKey : "");
    strKey.MakeLower();
    for (int i = 0; i < m_aEntries.GetSize(); i++)
    {
        const Entry& entry = m_aEntries[i];
        if (entry.nOverlay == nOverlay && entry.strKey == strKey)
            return i;
    }
    return -1;
}

IconPair CIconCache::LoadFileTypeIcons(LPCSTR pszKey, int nOverlay)
{
    const UINT kFlags = SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SHELLICONSIZE;
    LPCSTR pszName = pszKey ? pszKey : "";
    IconPair pair;

    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    HIMAGELIST hSystem =
        (HIMAGELIST)SHGetFileInfoA(pszName, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, kFlags | SHGFI_SMALLICON);
    if (info.hIcon && hSystem)
        pair.hSmall = ImageList_GetIcon(hSystem, info.iIcon, ILD_TRANSPARENT);
    else
        pair.hSmall = ImageList_GetIcon(m_imlSmall.m_hImageList, 0, ILD_NORMAL);
    if (info.hIcon)
        DestroyIcon(info.hIcon);

    memset(&info, 0, sizeof info);
    hSystem = (HIMAGELIST)SHGetFileInfoA(pszName, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, kFlags);
    if (info.hIcon && hSystem)
        pair.hLarge = ImageList_GetIcon(hSystem, info.iIcon, ILD_TRANSPARENT);
    else
        pair.hLarge = ImageList_GetIcon(m_imlLarge.m_hImageList, 0, ILD_NORMAL);
    if (info.hIcon)
        DestroyIcon(info.hIcon);

    pair.strText = info.szTypeName;
    pair.nOverlay = nOverlay;
    if (nOverlay == NSF_OVERLAY_NONE)
        return pair;
    IconPair merged = MergeOverlay(pair, nOverlay);
    pair.DestroyIcons();
    return merged;
}

int CIconCache::AddIconPair(const IconPair& pair, LPCSTR pszKey)
{
    CSingleLock lock(&m_lock, TRUE);
    int nCount = m_aEntries.GetSize() + 1;
    AddIcon(m_imlSmall, pair.hSmall, nCount);
    AddIcon(m_imlLarge, pair.hLarge, nCount);

    Entry entry;
    entry.nOverlay = pair.nOverlay;
    entry.strKey = pszKey ? pszKey : "";
    entry.strKey.MakeLower();
    return m_aEntries.Add(entry);
}

IconPair CIconCache::LoadShellIcon(LPCSTR pszModule, int nIndex)
{
    IconPair pair;
    ExtractIconExA(pszModule, nIndex, &pair.hLarge, &pair.hSmall, 1);
    return pair;
}

IconPair CIconCache::MergeOverlay(const IconPair& pair, int nOverlay)
{
    IconPair merged;
    merged.hSmall = MergeOne(pair.hSmall, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                             m_imlOverlaySmall.m_hImageList, nOverlay);
    merged.hLarge = MergeOne(pair.hLarge, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                             m_imlOverlayLarge.m_hImageList, nOverlay);
    merged.strText = pair.strText;
    merged.nOverlay = nOverlay;
    return merged;
}

IconPair CIconCache::LoadResourceIcon(UINT nId)
{
    IconPair pair;
    HINSTANCE hInstance = AfxGetResourceHandle();
    pair.hSmall = (HICON)LoadImageA(hInstance, MAKEINTRESOURCEA(nId), IMAGE_ICON, 16, 16, LR_LOADTRANSPARENT);
    pair.hLarge = (HICON)LoadImageA(hInstance, MAKEINTRESOURCEA(nId), IMAGE_ICON, 32, 32, LR_LOADTRANSPARENT);
    return pair;
}

IconPair CIconCache::LoadSystemIcons(LPCSTR pszName, DWORD dwAttributes, int nFallbackIndex)
{
    IconPair pair;
    const UINT kFlags = SHGFI_ICON | SHGFI_USEFILEATTRIBUTES;
    SHFILEINFOA info;
    memset(&info, 0, sizeof info);
    if (SHGetFileInfoA(pszName, dwAttributes, &info, sizeof info, kFlags | SHGFI_SMALLICON))
        pair.hSmall = info.hIcon;
    memset(&info, 0, sizeof info);
    if (SHGetFileInfoA(pszName, dwAttributes, &info, sizeof info, kFlags | SHGFI_LARGEICON))
        pair.hLarge = info.hIcon;
    if (pair.hSmall && pair.hLarge)
        return pair;
    pair.DestroyIcons();
    return LoadShellIcon("shell32.dll", nFallbackIndex);
}

IconPair CIconCache::LoadShareOverlay()
{
    // The system's own share overlay where it has one (a stock icon from
    // Windows Vista on); else the module's.
    typedef HRESULT(WINAPI * StockIconProc)(SHSTOCKICONID, UINT, SHSTOCKICONINFO*);
    HMODULE hShell = GetModuleHandleA("shell32.dll");
    StockIconProc pfn = hShell ? reinterpret_cast<StockIconProc>(
                                     reinterpret_cast<void (*)()>(GetProcAddress(hShell, "SHGetStockIconInfo")))
                               : NULL;
    IconPair pair;
    if (pfn)
    {
        SHSTOCKICONINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        if (SUCCEEDED(pfn(SIID_SHARE, SHGSI_ICON | SHGSI_SMALLICON, &info)))
            pair.hSmall = info.hIcon;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        if (SUCCEEDED(pfn(SIID_SHARE, SHGSI_ICON | SHGSI_LARGEICON, &info)))
            pair.hLarge = info.hIcon;
    }
    if (pair.hSmall && pair.hLarge)
        return pair;
    pair.DestroyIcons();
    return LoadResourceIcon(IDI_OVERLAY_SHARED);
}

void CIconCache::AddOverlayIcons()
{
    if (m_bReady)
        return;
    static const struct
    {
        UINT nId;
        LPCSTR pszKey;
    } kItems[] = {{IDI_ITEM_PRIVATE, "private"}, {IDI_ITEM_PUBLIC, "public"}, {IDI_ITEM_SHARED, "shared"}};
    for (const auto& item : kItems)
    {
        IconPair pair = LoadResourceIcon(item.nId);
        AddIconPair(pair, item.pszKey);
        pair.DestroyIcons();
    }
    m_bReady = 1;
}

void CIconCache::AddFolderIcons()
{
    // Index in the overlay lists = overlay code; image 0 is never merged.
    IconPair overlays[4] = {LoadShareOverlay(), LoadResourceIcon(IDI_OVERLAY_PUBLIC), LoadShareOverlay(),
                            LoadResourceIcon(IDI_ITEM_PUBLIC)};
    for (int i = 0; i < 4; i++)
    {
        AddIcon(m_imlOverlaySmall, overlays[i].hSmall, i + 1);
        AddIcon(m_imlOverlayLarge, overlays[i].hLarge, i + 1);
        overlays[i].DestroyIcons();
    }

    // Asked by what it is: the folder's index in shell32.dll differs
    // between builds of it.
    IconPair folder = LoadSystemIcons("folder", FILE_ATTRIBUTE_DIRECTORY, 3);
    AddIconPair(folder, ".");
    for (int nOverlay = NSF_OVERLAY_PUBLIC; nOverlay <= NSF_OVERLAY_LIVE; nOverlay++)
    {
        IconPair merged = MergeOverlay(folder, nOverlay);
        AddIconPair(merged, ".");
        merged.DestroyIcons();
    }
    folder.DestroyIcons();
}

BOOL CreateIconImageLists()
{
    return g_IconCache.Init();
}

int FolderOverlayOf(const NSFItemData& data)
{
    if (data.bLive)
        return NSF_OVERLAY_LIVE;
    if (data.bHasPublicUrl)
        return NSF_OVERLAY_PUBLIC;
    if (data.nAccessType == 2)
        return NSF_OVERLAY_SHARED;
    return NSF_OVERLAY_NONE;
}

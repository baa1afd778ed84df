// The root property page: added through the shell's callback (or refused),
// its fixed figures and its two-colour pie, and the object's reference
// while the page lives.
#include "WinTest.h"

#include "CRootPropSheetExt.h"
#include "RootResource.h"

#include <prsht.h>
#include <vector>

namespace
{
// Collects the pages that AcceptPage receives. It lives across tests, so SetUp clears it.
std::vector<HPROPSHEETPAGE> g_pages;

BOOL CALLBACK AcceptPage(HPROPSHEETPAGE hPage, LPARAM)
{
    g_pages.push_back(hPage);
    return TRUE;
}

// Returning FALSE makes the page refused, so AddPages must destroy the page itself.
BOOL CALLBACK RefusePage(HPROPSHEETPAGE, LPARAM)
{
    return FALSE;
}

class RootPageTest : public ParcelaneRegistryTest
{
protected:
    CComObject<CRootPropSheetExt>* ext = NULL;

    void SetUp() override
    {
        ParcelaneRegistryTest::SetUp();
        g_pages.clear();
        ASSERT_EQ(S_OK, CComObject<CRootPropSheetExt>::CreateInstance(&ext));
        // The fixture's own reference. TearDown expects releasing it to reach 0, which shows that
        // every page gave its reference back.
        ext->AddRef();
        EXPECT_EQ(S_OK, ext->Initialize(NULL, NULL, NULL));
    }

    void TearDown() override
    {
        if (ext)
        {
            EXPECT_EQ(0u, ext->Release());
        }
        ParcelaneRegistryTest::TearDown();
    }

    // Reads the current reference count: AddRef and then Release, which returns the count left.
    ULONG References()
    {
        ext->AddRef();
        return ext->Release();
    }
};

TEST_F(RootPageTest, RefusedPageIsDestroyedWithItsReference)
{
    // A refused page gives E_FAIL, and the count is back to the fixture's single reference.
    EXPECT_EQ(E_FAIL, ext->AddPages(RefusePage, 0));
    EXPECT_EQ(1u, References());
    EXPECT_EQ(E_NOTIMPL, ext->ReplacePage(0, AcceptPage, 0));
}

TEST_F(RootPageTest, AcceptedPageShowsTheFiguresAndThePie)
{
    // AddPages reports 1 here rather than S_OK.
    EXPECT_EQ((HRESULT)1, ext->AddPages(AcceptPage, 0));
    ASSERT_EQ(1u, g_pages.size());
    EXPECT_EQ(2u, References()); // the page holds one

    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    // Modeless, so PropertySheetA returns the sheet window at once. PumpFor lets the page get
    // created and painted.
    header.dwFlags = PSH_MODELESS;
    header.pszCaption = "Parcelane Properties";
    header.nPages = 1;
    header.phpage = g_pages.data();
    HWND sheet = (HWND)PropertySheetA(&header);
    ASSERT_TRUE(sheet != NULL);
    PumpFor(50);

    HWND page = (HWND)SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(page != NULL);
    EXPECT_EQ(page, ext->m_hwndPage);
    EXPECT_EQ("Parcelane 0.7", TextOf(page, IDC_ROOT_LABEL));
    EXPECT_EQ("195 KB", TextOf(page, IDC_ROOT_CAPACITY));
    EXPECT_EQ("48.8 KB", TextOf(page, IDC_ROOT_USED));
    EXPECT_EQ("146 KB", TextOf(page, IDC_ROOT_FREE));
    EXPECT_EQ("", TextOf(page, IDC_ROOT_USER));
    char title[64] = "";
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = title;
    item.cchTextMax = sizeof title;
    SendMessageA((HWND)SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0), TCM_GETITEMA, 0, (LPARAM)&item);
    EXPECT_STREQ("Parcelane", title);
    int legends = 0;
    // Each static child with SS_BITMAP style is a legend swatch and must hold a bitmap; two are
    // expected.
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
        {
            EXPECT_TRUE(SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
            legends++;
        }
    }
    EXPECT_EQ(2, legends);

    // 75% in blue from the right-hand side counter-clockwise, the rest
    // (the lower right quarter) in magenta.
    HWND pie = GetDlgItem(page, IDC_ROOT_PIE);
    EXPECT_EQ(75u, ext->m_pie.m_nPercentage);
    RECT rc;
    GetClientRect(pie, &rc);
    // r is half the smaller half-extent, so every probe lies well inside the pie. For a 200x100
    // client: cx=100, cy=50, r=25, and the 45° probe is at (112,38), where y grows downwards.
    int cx = rc.right / 2, cy = rc.bottom / 2;
    int r = (cx < cy ? cx : cy) / 2;
    HDC hdc = GetDC(pie);
    // COLORREF is 0x00BBGGRR, so 0xFF0000 is pure blue and 0xFF00FF is magenta.
    EXPECT_EQ((COLORREF)0xFF0000, GetPixel(hdc, cx + r / 2, cy - r / 2)); // 45 degrees
    EXPECT_EQ((COLORREF)0xFF0000, GetPixel(hdc, cx - r, cy + r / 4));     // 190 degrees
    EXPECT_EQ((COLORREF)0xFF00FF, GetPixel(hdc, cx + r / 2, cy + r / 2)); // 315 degrees
    ReleaseDC(pie, hdc);

    // The same picture through WM_PRINTCLIENT into a memory context.
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    // The bitmap is the size of the client area, so the same probe points apply.
    HBITMAP bmp = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    SendMessageA(pie, WM_PRINTCLIENT, (WPARAM)mem, PRF_CLIENT);
    EXPECT_EQ((COLORREF)0xFF0000, GetPixel(mem, cx + r / 2, cy - r / 2));
    EXPECT_EQ((COLORREF)0xFF00FF, GetPixel(mem, cx + r / 2, cy + r / 2));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);

    Picture("root-page");
    DestroyWindow(sheet);
    PumpFor(50);
    // Destroying the sheet clears the stored page window and returns the page's reference.
    EXPECT_EQ(NULL, ext->m_hwndPage);
    EXPECT_EQ(1u, References());
}

TEST_F(RootPageTest, PageNeverShownStillGivesItsReferenceBack)
{
    EXPECT_EQ((HRESULT)1, ext->AddPages(AcceptPage, 0));
    ASSERT_EQ(1u, g_pages.size());
    // A page that was never shown must still release its reference when destroyed.
    EXPECT_TRUE(DestroyPropertySheetPage(g_pages[0]));
    EXPECT_EQ(1u, References());
}
} // namespace

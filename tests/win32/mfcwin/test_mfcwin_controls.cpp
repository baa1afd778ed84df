// Controls with behaviour of their own (the check-list box, owner-draw
// reflection), menus, and the GDI wrappers' ownership of their handles.
#include "WinTest.h"

#include "afxcmn.h"

#include "resource.h"

#include <vector>

namespace
{
class CControlsDialog : public CDialog
{
public:
    CControlsDialog()
        : CDialog(IDD_CONTROLS)
    {
    }
    CCheckListBox m_checks;
    CListBox m_plain;
    std::vector<int> checkChanges; // the check of item 0 at each notification

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_CHECKLIST, m_checks);
        DDX_Control(pDX, IDC_PLAINLIST, m_plain);
    }
    afx_msg void OnCheckChange() { checkChanges.push_back(m_checks.GetCheck(0)); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControlsDialog, CDialog)
ON_CLBN_CHKCHANGE(IDC_CHECKLIST, &CControlsDialog::OnCheckChange)
END_MESSAGE_MAP()

LPARAM PointOf(const CRect& item, int dx)
{
    return MAKELPARAM(item.left + dx, item.top + item.Height() / 2);
}
} // namespace

class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Create(IDD_CONTROLS));
        dlg.ShowWindow(SW_SHOW);
    }
    void TearDown() override { dlg.DestroyWindow(); }
    CControlsDialog dlg;
};

TEST_F(ControlsTest, CheckListBoxKeepsChecksBesideTheCallersItemData)
{
    int first = 1, second = 2;
    ASSERT_EQ(0, dlg.m_checks.AddString("alice"));
    ASSERT_EQ(1, dlg.m_checks.AddString("bob"));
    dlg.m_checks.SetItemDataPtr(0, &first);
    dlg.m_checks.SetItemDataPtr(1, &second);
    EXPECT_EQ(0, dlg.m_checks.GetCheck(0));
    dlg.m_checks.SetCheck(1, 1);
    EXPECT_EQ(1, dlg.m_checks.GetCheck(1));
    EXPECT_EQ(&first, dlg.m_checks.GetItemDataPtr(0));
    EXPECT_EQ(&second, dlg.m_checks.GetItemDataPtr(1));
    // Through the window as well, as other code sees it.
    EXPECT_EQ((LRESULT)&second, ::SendMessageA(dlg.m_checks.m_hWnd, LB_GETITEMDATA, 1, 0));

    dlg.m_checks.InsertString(0, "carol");
    EXPECT_EQ(0, dlg.m_checks.GetCheck(0));
    EXPECT_EQ(1, dlg.m_checks.GetCheck(2)) << "checks move with their items";
    EXPECT_EQ(&second, dlg.m_checks.GetItemDataPtr(2));
    dlg.m_checks.DeleteString(0);
    EXPECT_EQ(&first, dlg.m_checks.GetItemDataPtr(0));
    EXPECT_EQ(1, dlg.m_checks.GetCheck(1));
    dlg.m_checks.ResetContent();
    EXPECT_EQ(0, dlg.m_checks.GetCount());
    EXPECT_EQ(LB_ERR, (int)::SendMessageA(dlg.m_checks.m_hWnd, LB_GETITEMDATA, 0, 0));
}

TEST_F(ControlsTest, ClickingTheBoxOrPressingSpaceTogglesAndTellsTheParent)
{
    dlg.m_checks.AddString("alice");
    CRect item;
    ASSERT_NE(LB_ERR, dlg.m_checks.GetItemRect(0, &item));
    EXPECT_GE(item.Height(), 13) << "the item is tall enough for its box";

    dlg.m_checks.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointOf(item, 5));
    dlg.m_checks.SendMessage(WM_LBUTTONUP, 0, PointOf(item, 5));
    EXPECT_EQ(1, dlg.m_checks.GetCheck(0));
    dlg.m_checks.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointOf(item, 60)); // on the text
    dlg.m_checks.SendMessage(WM_LBUTTONUP, 0, PointOf(item, 60));
    EXPECT_EQ(1, dlg.m_checks.GetCheck(0)) << "a click on the text only selects";
    EXPECT_EQ(0, dlg.m_checks.GetCurSel());
    dlg.m_checks.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(0, dlg.m_checks.GetCheck(0));
    EXPECT_EQ((std::vector<int>{1, 0}), dlg.checkChanges);

    dlg.m_checks.Enable(0, FALSE);
    dlg.m_checks.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(0, dlg.m_checks.GetCheck(0)) << "a disabled item keeps its check";
    EXPECT_EQ(2u, dlg.checkChanges.size());
}

TEST_F(ControlsTest, OwnerDrawingReachesTheControl)
{
    dlg.m_checks.AddString("alice");
    dlg.m_checks.SetCheck(0, 1);
    dlg.UpdateWindow();
    // The check box is drawn by the control itself, at the item's left.
    CRect item;
    dlg.m_checks.GetItemRect(0, &item);
    HDC dc = ::GetDC(dlg.m_checks.m_hWnd);
    ::RedrawWindow(dlg.m_checks.m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    bool drewSomething = false;
    for (int x = item.left + 2; x < item.left + 14 && !drewSomething; ++x)
        drewSomething = ::GetPixel(dc, x, item.top + item.Height() / 2) != ::GetSysColor(COLOR_WINDOW);
    ::ReleaseDC(dlg.m_checks.m_hWnd, dc);
    EXPECT_TRUE(drewSomething);
}

TEST(Menu, LoadedMenusOwnTheirHandleAndSubMenusAreBorrowed)
{
    HMENU loaded;
    {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDR_TESTMENU));
        loaded = menu.m_hMenu;
        EXPECT_EQ(&menu, CMenu::FromHandle(loaded)) << "the owner is the permanent object";
        CMenu* popup = menu.GetSubMenu(0);
        ASSERT_NE(nullptr, popup);
        EXPECT_EQ(4, popup->GetMenuItemCount());
        EXPECT_EQ((UINT)ID_TEST_SECOND, popup->GetMenuItemID(1));
        popup->EnableMenuItem(ID_TEST_SECOND, MF_BYCOMMAND | MF_GRAYED);
        EXPECT_TRUE(popup->GetMenuState(ID_TEST_SECOND, MF_BYCOMMAND) & MF_GRAYED);
        popup->CheckMenuItem(ID_TEST_THIRD, MF_BYCOMMAND | MF_CHECKED);
        EXPECT_TRUE(popup->GetMenuState(ID_TEST_THIRD, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_TRUE(popup->SetDefaultItem(0, TRUE));
        EXPECT_EQ((UINT)ID_TEST_FIRST, popup->GetDefaultItem(0, FALSE));
        CString text;
        popup->GetMenuString(ID_TEST_FIRST, text, MF_BYCOMMAND);
        EXPECT_STREQ("&First", text);
        EXPECT_TRUE(popup->AppendMenu(MF_STRING, 1500, "Added"));
        EXPECT_TRUE(popup->InsertMenu(0, MF_BYPOSITION | MF_STRING, 1501, "Inserted"));
        EXPECT_EQ(1501u, popup->GetMenuItemID(0));
    }
    EXPECT_FALSE(IsMenu(loaded)) << "destroyed with its object";

    HMENU kept;
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        kept = menu.Detach();
    }
    EXPECT_TRUE(IsMenu(kept)) << "a detached menu survives its object";
    CMenu* temp = CMenu::FromHandle(kept);
    EXPECT_EQ(kept, temp->m_hMenu);
    CMenu::DeleteTempMap();
    EXPECT_TRUE(IsMenu(kept)) << "a temporary object never destroys the menu";
    DestroyMenu(kept);
}

TEST(Gdi, ObjectsOwnTheirHandlesAndSelectionHandsBackTheOldOne)
{
    HGDIOBJ pen;
    {
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        pen = red.m_hObject;
        ASSERT_NE((HGDIOBJ)NULL, pen);
        LOGPEN lp;
        ASSERT_TRUE(red.GetLogPen(&lp));
        EXPECT_EQ(RGB(255, 0, 0), lp.lopnColor);
    }
    EXPECT_EQ(0u, (unsigned)GetObjectType(pen)) << "deleted with its object";

    CClientDC screen(NULL);
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 20, 20));
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    ASSERT_NE(nullptr, oldBitmap);
    mem.FillSolidRect(0, 0, 20, 20, RGB(255, 255, 255));
    CBrush blue(RGB(0, 0, 255));
    CBrush* oldBrush = mem.SelectObject(&blue);
    CGdiObject* oldPen = mem.SelectStockObject(NULL_PEN);
    mem.Ellipse(0, 0, 20, 20);
    EXPECT_EQ(RGB(0, 0, 255), mem.GetPixel(10, 10));
    EXPECT_EQ(RGB(255, 255, 255), mem.GetPixel(0, 0));
    EXPECT_EQ((HGDIOBJ)blue, mem.SelectObject(oldBrush)->m_hObject);
    mem.SelectObject(oldPen->m_hObject);
    mem.SelectObject(oldBitmap);
    CGdiObject::DeleteTempMaps();
    EXPECT_NE(0u, (unsigned)GetObjectType(blue)) << "temporary wrappers never delete";

    CFont font;
    ASSERT_TRUE(font.CreatePointFont(80, "Arial"));
    LOGFONTA lf;
    ASSERT_TRUE(font.GetLogFont(&lf));
    EXPECT_STREQ("Arial", lf.lfFaceName);
    EXPECT_LT(lf.lfHeight, 0);

    CRgn a, b, both, same;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(10, 0, 20, 10);
    both.CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(SIMPLEREGION, both.CombineRgn(&a, &b, RGN_OR));
    same.CreateRectRgn(0, 0, 20, 10);
    EXPECT_TRUE(both.EqualRgn(&same));
}

TEST(Geometry, RectanglesPointsAndSizes)
{
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(100, r.Width());
    EXPECT_EQ(50, r.Height());
    EXPECT_EQ(CPoint(60, 45), r.CenterPoint());
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(110, 70))) << "right and bottom are outside";
    CRect moved = r + CPoint(5, -5);
    EXPECT_EQ(CRect(15, 15, 115, 65), moved);
    EXPECT_EQ(CRect(15, 20, 110, 65), r & moved);
    EXPECT_EQ(CRect(10, 15, 115, 70), r | moved);
    CRect inflated = r;
    inflated.InflateRect(1, 2);
    EXPECT_EQ(CRect(9, 18, 111, 72), inflated);
    inflated.DeflateRect(1, 2);
    EXPECT_EQ(r, inflated);
    CRect reversed(5, 5, 1, 1);
    reversed.NormalizeRect();
    EXPECT_EQ(CRect(1, 1, 5, 5), reversed);
    EXPECT_EQ(CSize(3, 4), CPoint(5, 6) - CPoint(2, 2));
    EXPECT_EQ(CPoint(-3, 4), CPoint((LPARAM)MAKELPARAM(-3, 4))) << "mouse coordinates are signed";
    EXPECT_TRUE(CRect().IsRectNull());
}

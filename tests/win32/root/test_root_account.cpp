// The account dialog's figures from the account record, and its pie chart:
// slices, labels, layout and turning it with the mouse.
#include "RootTest.h"

#include "CAccountDlg.h"
#include "CPieChartWnd.h"
#include "RootResource.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// COLORREF keeps red in its low byte, so 0xFF0000 is pure blue and 0xFF00FF is blue plus red; the
// tests compare GetPixel results against these exactly.
const COLORREF kBlue = 0xFF0000;
const COLORREF kMagenta = 0xFF00FF;
const COLORREF kWhite = 0xFFFFFF;

class AccountDialogTest : public RootTest
{
protected:
    // Replaces the application's account record, which SetAccount deletes and takes over; only
    // capacity and used vary, so every test reads the same name, email and other figures.
    void SetQuota(long capacity, long used)
    {
        SetAccount(new CUserProperties(0, "Anna", "Berg", "anna@example.com", "", capacity, used, 2147483648L, 5242880,
                                       3, 1, 12));
    }

    // Slice sizes in degrees, in the order they were added; in the account dialog the first is the
    // used space and the second the free space.
    std::vector<int> SliceSizes(const CPieChartWnd& chart)
    {
        std::vector<int> sizes;
        for (int i = 0; i < chart.m_slices.GetSize(); i++)
            sizes.push_back(chart.m_slices.GetAt(i)->m_nSize);
        return sizes;
    }

    // The colour on the screen at an angle, seven eighths out from the
    // centre: the labels stand at six tenths, and how far their text reaches
    // depends on the fonts the machine has.
    COLORREF ColourAt(CPieChartWnd& chart, int angle)
    {
        // The rim point is one radius out, and scaling its offset from the centre by 7/8 keeps the
        // sample inside the wedge but beyond the labels. In a 200 by 200 pie at angle 0 the rim is
        // (100, 0), so y = 100 + (0 - 100) * 7 / 8 = 13.
        POINT rim = chart.PointOnCircle(angle, FALSE);
        RECT& r = chart.m_rcPie;
        POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        HDC hdc = GetDC(chart.m_hWnd);
        COLORREF colour = GetPixel(hdc, centre.x + (rim.x - centre.x) * 7 / 8, centre.y + (rim.y - centre.y) * 7 / 8);
        ReleaseDC(chart.m_hWnd, hdc);
        return colour;
    }

    // Every client pixel is read with GetPixel and must match exactly, so a colour counts only
    // where it is drawn unmixed.
    int CountPixels(CPieChartWnd& chart, COLORREF colour)
    {
        RECT rc;
        GetClientRect(chart.m_hWnd, &rc);
        HDC hdc = GetDC(chart.m_hWnd);
        int count = 0;
        for (int y = rc.top; y < rc.bottom; y++)
            for (int x = rc.left; x < rc.right; x++)
                if (GetPixel(hdc, x, y) == colour)
                    count++;
        ReleaseDC(chart.m_hWnd, hdc);
        return count;
    }

    void Repaint(CPieChartWnd& chart)
    {
        // RDW_UPDATENOW makes the chart paint before RedrawWindow returns, and the pump then lets
        // the remaining queued messages run before pixels are read.
        RedrawWindow(chart.m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpFor(50);
    }
};

TEST_F(AccountDialogTest, FiguresComeFromTheAccountRecord)
{
    // A tenth of a GiB is used: free is 1073741824 - 107374182 = 966367642, and the used slice is
    // a tenth of 360, the 36 degrees checked below.
    SetQuota(1073741824, 107374182);
    CAccountDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_ACCOUNT, NULL));
    PumpFor(50);
    HWND hwnd = dlg.m_hWnd;
    EXPECT_EQ("Parcelane Account details of Anna Berg", TextOf(hwnd, IDC_ACCOUNT_HEADING));
    EXPECT_EQ("Email id: anna@example.com", TextOf(hwnd, IDC_ACCOUNT_EMAIL));
    EXPECT_EQ("107,374,182 bytes", TextOf(hwnd, IDC_ACCOUNT_USED));
    EXPECT_EQ("966,367,642 bytes", TextOf(hwnd, IDC_ACCOUNT_FREE));
    EXPECT_EQ("1,073,741,824 bytes", TextOf(hwnd, IDC_ACCOUNT_CAPACITY));
    // 107374182 / 1048576 is 102.3999..., so the short form is cut to two decimals rather than
    // rounded; 966367642 gives 921.6000..., shown as 921.60.
    EXPECT_EQ("102.39 MB", TextOf(hwnd, IDC_ACCOUNT_USED_SHORT));
    EXPECT_EQ("921.60 MB", TextOf(hwnd, IDC_ACCOUNT_FREE_SHORT));
    EXPECT_EQ("1 GB", TextOf(hwnd, IDC_ACCOUNT_CAPACITY_SHORT));
    EXPECT_EQ("2 GB", TextOf(hwnd, IDC_ACCOUNT_BANDWIDTH_ALLOWED));
    EXPECT_EQ("5 MB", TextOf(hwnd, IDC_ACCOUNT_BANDWIDTH_USED));

    char tab[64] = "";
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = tab;
    item.cchTextMax = sizeof tab;
    HWND hwndTab = GetDlgItem(hwnd, IDC_ACCOUNT_TAB);
    ASSERT_EQ(1, (int)SendMessageA(hwndTab, TCM_GETITEMCOUNT, 0, 0));
    // TCM_GETITEMA copies the only tab's caption into the buffer, at most cchTextMax characters.
    SendMessageA(hwndTab, TCM_GETITEMA, 0, (LPARAM)&item);
    EXPECT_STREQ("User Properties", tab);
    // The tab is the frame behind the other controls.
    EXPECT_EQ(NULL, GetWindow(hwndTab, GW_HWNDNEXT));
    EXPECT_STREQ("https://www.parcelane.com/", dlg.m_linkUpgrade.GetTarget());

    // The blue used-space slice of 36 degrees and the magenta free space.
    EXPECT_EQ((std::vector<int>{36, 324}), SliceSizes(dlg.m_chart));
    // Angles start at the top and grow clockwise, so 18 degrees is the middle of the 0 to 36 used
    // wedge and 200 lies in the free one.
    EXPECT_EQ(kBlue, ColourAt(dlg.m_chart, 18));
    EXPECT_EQ(kMagenta, ColourAt(dlg.m_chart, 200));
    EXPECT_GT(CountPixels(dlg.m_chart, kWhite), 0); // the two labels
    Picture("account-dialog");
    dlg.DestroyWindow();
}

TEST_F(AccountDialogTest, UsedAboveCapacityShowsNothingFree)
{
    struct Case
    {
        long capacity;
        long used;
    } cases[] = {{1000000, 2500000}, {0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        SetQuota(c.capacity, c.used);
        CAccountDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_ACCOUNT, NULL));
        PumpFor(50);
        EXPECT_EQ("0 bytes", TextOf(dlg.m_hWnd, IDC_ACCOUNT_FREE));
        EXPECT_EQ((std::vector<int>{360, 0}), SliceSizes(dlg.m_chart));
        for (int angle : {45, 135, 225, 315})
            EXPECT_EQ(kBlue, ColourAt(dlg.m_chart, angle)) << angle;
        EXPECT_EQ(0, CountPixels(dlg.m_chart, kMagenta));
        dlg.DestroyWindow();
    }
}

// Each share is labelled with its nearest whole percent, and the two labels
// sum to 100: never a share pushed up by the other's truncation.
TEST_F(AccountDialogTest, TheSharesAreRoundedToTheNearestPercentAndSumToAHundred)
{
    struct Case
    {
        long capacity;
        long used;
        const char* usedLabel;
        const char* freeLabel;
    } cases[] = {
        {5368709120L, 4509715661L, "84%", "16%"}, // 84.0 %
        {1073741824L, 34, "0%", "100%"},
        {1000, 845, "85%", "15%"}, // half a percent goes up
        {1000, 844, "84%", "16%"},
        {1000, 5, "1%", "99%"},
        {1000, 995, "100%", "0%"},
    };
    // SliceLabel works from the degree sizes, not from the bytes, so each case checks both that
    // the degrees sum to 360 and both labels, down to 34 bytes of a GiB.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.used);
        SetQuota(c.capacity, c.used);
        CAccountDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_ACCOUNT, NULL));
        std::vector<int> sizes = SliceSizes(dlg.m_chart);
        ASSERT_EQ(2u, sizes.size());
        EXPECT_EQ(360, sizes[0] + sizes[1]);
        EXPECT_EQ(c.usedLabel, std::string(CPieChartWnd::SliceLabel(sizes[0])));
        EXPECT_EQ(c.freeLabel, std::string(CPieChartWnd::SliceLabel(sizes[1])));
        dlg.DestroyWindow();
    }
}

TEST_F(AccountDialogTest, WithoutAnAccountRecordTheFiguresAreZero)
{
    CAccountDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_ACCOUNT, NULL));
    // With no record the first and last names are empty, so the heading ends in the space between
    // them.
    EXPECT_EQ("Parcelane Account details of  ", TextOf(dlg.m_hWnd, IDC_ACCOUNT_HEADING));
    EXPECT_EQ("0 bytes", TextOf(dlg.m_hWnd, IDC_ACCOUNT_CAPACITY));
    dlg.DestroyWindow();
}

// Mouse coordinates, negative ones included.
LPARAM At(int x)
{
    // Casting through short and then WORD keeps the two's-complement low 16 bits, so -670 is
    // packed as 0xFD62 and reads back as -670 through a signed 16-bit cast; y stays at 50.
    return MAKELPARAM((WORD)(short)x, 50);
}

class PieChartTest : public AccountDialogTest
{
protected:
    HWND parent = NULL;
    CPieChartWnd chart;

    void SetUp() override
    {
        AccountDialogTest::SetUp();
        // A plain popup STATIC window is the parent, so the chart runs without the account dialog;
        // destroying it in TearDown also destroys the child chart.
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, NULL, NULL, NULL, NULL);
        HWND hwnd = CreateWindowExA(0, PIE_CHART_CLASS, "PieChart", WS_CHILD | WS_VISIBLE, 20, 10, 240, 160, parent,
                                    (HMENU)215, NULL, NULL);
        ASSERT_TRUE(hwnd != NULL);
        // Subclassing routes the child's messages through the CPieChartWnd object, so the tests
        // can send it mouse messages and read its fields.
        ASSERT_TRUE(chart.SubclassWindow(hwnd));
    }

    void TearDown() override
    {
        DestroyWindow(parent);
        AccountDialogTest::TearDown();
    }
};

TEST_F(PieChartTest, PieIsTheLargestSquareCentredOnTheBottom)
{
    // At width 241 and height 160 the side is the smaller 160, centred at left = (241 - 160) / 2 =
    // 40; at width 100 the side is 100 and the square sits at the bottom, top = 160 - 100 = 60.
    SetWindowPos(chart.m_hWnd, NULL, 0, 0, 241, 160, SWP_NOMOVE | SWP_NOZORDER);
    RECT& r = chart.m_rcPie;
    EXPECT_EQ(40, r.left);
    EXPECT_EQ(200, r.right);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(160, r.bottom);
    SetWindowPos(chart.m_hWnd, NULL, 0, 0, 100, 160, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(60, r.top);
    EXPECT_EQ(100, r.right);
    EXPECT_EQ(160, r.bottom);
}

TEST_F(PieChartTest, AnglesStartAtTheTopAndGrowClockwiseInEitherDirection)
{
    // A 200 square gives centre (100, 100) and radius 100. The inner point at angle 0 is 60 out,
    // at y = 40, and -3690 = -10 * 360 - 90 lands where -90 and 270 do; one pixel of tolerance
    // allows for rounding.
    SetWindowPos(chart.m_hWnd, NULL, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER);
    struct Case
    {
        int angle;
        BOOL inner;
        LONG x, y;
    } cases[] = {
        {0, FALSE, 100, 0},   {90, FALSE, 200, 100},  {180, FALSE, 100, 200}, {270, FALSE, 0, 100}, {0, TRUE, 100, 40},
        {-90, FALSE, 0, 100}, {450, FALSE, 200, 100}, {-3690, FALSE, 0, 100}, {360, FALSE, 100, 0},
    };
    for (const Case& c : cases)
    {
        POINT pt = chart.PointOnCircle(c.angle, c.inner);
        EXPECT_NEAR(c.x, pt.x, 1) << c.angle;
        EXPECT_NEAR(c.y, pt.y, 1) << c.angle;
    }
}

TEST_F(PieChartTest, OnlySlicesWiderThanTwentyFiveDegreesAreLabelled)
{
    // The first slice's label colour is white and the second's equals its fill, so white appears
    // only if the first slice gets a label: not at 25 degrees, yes at 26.
    for (int size : {25, 26})
    {
        SCOPED_TRACE(size);
        chart.RemoveAllSlices();
        ASSERT_EQ(1, chart.AddSlice(kBlue, kWhite, size));
        ASSERT_EQ(1, chart.AddSlice(kMagenta, kMagenta, 360 - size));
        Repaint(chart);
        EXPECT_EQ(size > 25, CountPixels(chart, kWhite) > 0);
    }
}

// White pixels of a text alone on black in the chart's label font.
int LabelPixels(CPieChartWnd& chart, const char* text)
{
    // The text goes into a 100 by 40 off-screen bitmap, so its pixel count does not depend on the
    // chart; the old bitmap and font are selected back before the bitmap and DC are deleted.
    HDC hdcScreen = GetDC(NULL);
    HDC hdc = CreateCompatibleDC(hdcScreen);
    HBITMAP hbm = CreateCompatibleBitmap(hdcScreen, 100, 40);
    HGDIOBJ hbmOld = SelectObject(hdc, hbm);
    RECT rc = {0, 0, 100, 40};
    FillRect(hdc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
    HGDIOBJ hfontOld = SelectObject(hdc, chart.m_hLabelFont);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kWhite);
    TextOutA(hdc, 10, 10, text, (int)strlen(text));
    int count = 0;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 100; x++)
            if (GetPixel(hdc, x, y) == kWhite)
                count++;
    SelectObject(hdc, hfontOld);
    SelectObject(hdc, hbmOld);
    DeleteObject(hbm);
    DeleteDC(hdc);
    ReleaseDC(NULL, hdcScreen);
    return count;
}

TEST_F(PieChartTest, ALabelWiderThanItsWedgeIsDrawnWhole)
{
    // In a small chart the label of the narrowest labelled wedge is wider
    // than the wedge; the next wedge must not paint over its ends.
    MoveWindow(chart.m_hWnd, 20, 10, 80, 80, TRUE);
    // 26 degrees is the narrowest labelled wedge, labelled 7% (26 / 360 is 7.2%); the chart must
    // show exactly as many white pixels as that label drawn alone.
    chart.AddSlice(kBlue, kWhite, 26);
    chart.AddSlice(kMagenta, kMagenta, 334);
    Repaint(chart);
    EXPECT_EQ(LabelPixels(chart, "7%"), CountPixels(chart, kWhite));
}

TEST_F(PieChartTest, DraggingTurnsTheSlices)
{
    // Blue covers 0 to 90 degrees from the top, so 80 is blue and 100 is magenta.
    chart.AddSlice(kBlue, kBlue, 90);
    chart.AddSlice(kMagenta, kMagenta, 270);
    Repaint(chart);
    EXPECT_EQ(kBlue, ColourAt(chart, 80));
    EXPECT_EQ(kMagenta, ColourAt(chart, 100));

    SendMessageA(chart.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, At(50));
    SendMessageA(chart.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(80));
    // The start angle follows the horizontal distance from the press, one degree per pixel: 80 -
    // 50 = 30, so blue now spans 30 to 120, with magenta at 10 and blue at 110.
    EXPECT_EQ(30, chart.m_nStartAngle);
    Repaint(chart);
    EXPECT_EQ(kMagenta, ColourAt(chart, 10));
    EXPECT_EQ(kBlue, ColourAt(chart, 110));

    // Many turns to the left in small steps: two whole turns from the start.
    for (int x = 80; x >= 50 - 720; x -= 7)
        SendMessageA(chart.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(x));
    // The stepped loop stops at -669, so this move lands exactly on 50 - 720; the angle is -720,
    // not wrapped into 0 to 359, and as two whole turns it draws the slices as at first.
    SendMessageA(chart.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, At(50 - 720));
    EXPECT_EQ(-720, chart.m_nStartAngle);
    SendMessageA(chart.m_hWnd, WM_LBUTTONUP, 0, At(50 - 720));
    Repaint(chart);
    EXPECT_EQ(kBlue, ColourAt(chart, 80));
    EXPECT_EQ(kMagenta, ColourAt(chart, 100));

    // Without the button held, moving changes nothing.
    SendMessageA(chart.m_hWnd, WM_MOUSEMOVE, 0, At(200));
    EXPECT_EQ(-720, chart.m_nStartAngle);
}
} // namespace

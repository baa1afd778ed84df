// Property sheets: a modal sheet of two pages with data exchange and page
// activation, a page refusing to be left, a sheet as a child of a dialog, and
// pages handed to a sheet that someone else runs (a shell extension's
// add-page callback).
#include "WinTest.h"

#include "afxdlgs.h"

#include "resource.h"

#include <commctrl.h>

namespace
{
const char kBoxCaption[] = "Error"; // the framework's box without an application

class CTextPage : public CPropertyPage
{
public:
    CTextPage()
        : CPropertyPage(IDD_PAGE1, IDS_PAGE1_TITLE)
    {
    }
    CString m_text;
    int m_number = 0;
    bool m_withNumber = false;
    int activations = 0;
    int applies = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (m_withNumber)
            DDX_Text(pDX, IDC_PAGE1_EDIT, m_number);
        else
            DDX_Text(pDX, IDC_PAGE1_EDIT, m_text);
    }
    BOOL OnSetActive() override
    {
        ++activations;
        return CPropertyPage::OnSetActive();
    }
    BOOL OnApply() override
    {
        ++applies;
        return CPropertyPage::OnApply();
    }
};

class CCheckPage : public CPropertyPage
{
public:
    CCheckPage()
        : CPropertyPage(IDD_PAGE2)
    {
    }
    int m_check = 0;
    int activations = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, IDC_PAGE2_CHECK, m_check); }
    BOOL OnSetActive() override
    {
        ++activations;
        return CPropertyPage::OnSetActive();
    }
};

// A dialog with a sheet inside it, as the Properties window has.
class CHostDialog : public CDialog
{
public:
    CHostDialog()
        : CDialog(IDD_HOST)
    {
    }
    CPropertySheet m_sheet;
    CTextPage m_first;
    CCheckPage m_second;
    bool sheetCreated = false;
    int pagesAfterRemove = -1;
    CString textAtOk;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_sheet.AddPage(&m_first);
        m_sheet.AddPage(&m_second);
        sheetCreated = m_sheet.Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CONTROLPARENT) != FALSE;
        if (sheetCreated)
        {
            m_sheet.SetActivePage(0);
            m_sheet.RemovePage(&m_second);
            pagesAfterRemove = m_sheet.GetPageCount();
        }
        return TRUE;
    }
    void OnOK() override
    {
        m_first.UpdateData(TRUE);
        textAtOk = m_first.m_text;
        CDialog::OnOK();
    }
};

void PressSheetButtonAfterSwitching(HWND sheet, int page)
{
    SendMessageA(sheet, PSM_SETCURSEL, (WPARAM)page, 0);
}

// What a shell property-sheet extension does with pages it adds.
BOOL CALLBACK CollectPage(HPROPSHEETPAGE page, LPARAM param)
{
    ((std::vector<HPROPSHEETPAGE>*)param)->push_back(page);
    return TRUE;
}
} // namespace

class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
    }
};

TEST_F(PropertySheetTest, ModalSheetExchangesEachPagesData)
{
    CTextPage first;
    first.m_text = "start";
    CCheckPage second;
    second.m_check = BST_CHECKED;
    CPropertySheet sheet("Two Pages");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    EXPECT_EQ(2, sheet.GetPageCount());
    EXPECT_EQ(&first, sheet.GetActivePage());

    std::string firstTab;
    int secondShownCheck = -1;
    CDialogDriver driver;
    driver.ExpectBox("Two Pages")
        .Do([&](HWND h) {
            char text[64] = "";
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA((HWND)SendMessageA(h, PSM_GETTABCONTROL, 0, 0), TCM_GETITEMA, 0, (LPARAM)&item);
            firstTab = text;
        })
        .SetText(IDC_PAGE1_EDIT, "typed")
        .Do([](HWND h) { PressSheetButtonAfterSwitching(h, 1); })
        .Do([&](HWND h) {
            HWND page = (HWND)SendMessageA(h, PSM_GETCURRENTPAGEHWND, 0, 0);
            secondShownCheck = (int)IsDlgButtonChecked(page, IDC_PAGE2_CHECK);
        })
        .Check(IDC_PAGE2_CHECK, BST_UNCHECKED)
        .Press(IDOK);

    EXPECT_EQ(IDOK, sheet.DoModal());

    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ("start", driver.Shown(0).rounds.at(0).TextOf(IDC_PAGE1_EDIT));
    EXPECT_EQ("Page One", firstTab) << "the page's caption comes from the string table";
    EXPECT_EQ(BST_CHECKED, secondShownCheck);
    EXPECT_STREQ("typed", first.m_text) << "read when the page was left";
    EXPECT_EQ(BST_UNCHECKED, second.m_check) << "read at OK";
    EXPECT_EQ(1, first.activations);
    EXPECT_EQ(1, second.activations);
    EXPECT_EQ(1, first.applies);
    EXPECT_EQ(NULL, sheet.m_hWnd);
    EXPECT_EQ(NULL, first.m_hWnd);
}

TEST_F(PropertySheetTest, APageWithARefusedValueCannotBeLeft)
{
    CTextPage first;
    first.m_withNumber = true;
    CCheckPage second;
    CPropertySheet sheet("Refusing");
    sheet.AddPage(&first);
    sheet.AddPage(&second);

    int pageAfterRefusal = -1;
    CDialogDriver driver;
    driver.ExpectBox("Refusing")
        .SetText(IDC_PAGE1_EDIT, "not a number")
        .Press(IDOK)
        .Then()
        .Do([&](HWND h) {
            HWND tab = (HWND)SendMessageA(h, PSM_GETTABCONTROL, 0, 0);
            pageAfterRefusal = (int)SendMessageA(tab, TCM_GETCURSEL, 0, 0);
        })
        .SetText(IDC_PAGE1_EDIT, "12")
        .Press(IDOK);
    driver.ExpectBox(kBoxCaption).Press(IDOK);

    EXPECT_EQ(IDOK, sheet.DoModal());

    EXPECT_EQ(std::vector<std::string>{"Please enter an integer."}, driver.BoxTexts());
    EXPECT_EQ(0, pageAfterRefusal);
    EXPECT_EQ(12, first.m_number);
}

TEST_F(PropertySheetTest, SheetInsideADialog)
{
    CHostDialog host;
    host.m_first.m_text = "inside";
    HWND sheetParent = NULL;
    DWORD sheetStyle = 0;
    CDialogDriver driver;
    driver.ExpectDialog(IDD_HOST)
        .Do([&](HWND h) {
            HWND sheet = FindWindowExA(h, NULL, "#32770", NULL);
            sheetParent = GetParent(sheet);
            sheetStyle = (DWORD)GetWindowLongA(sheet, GWL_STYLE);
        })
        .SetText(IDC_PAGE1_EDIT, "edited")
        .Press(IDOK);

    EXPECT_EQ(IDOK, host.DoModal());

    EXPECT_TRUE(host.sheetCreated);
    EXPECT_EQ(1, host.pagesAfterRemove);
    EXPECT_NE((HWND)NULL, sheetParent);
    EXPECT_TRUE(sheetStyle & WS_CHILD);
    EXPECT_FALSE(sheetStyle & WS_CAPTION);
    EXPECT_STREQ("edited", host.textAtOk);
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ("inside", driver.Shown(0).rounds.at(0).TextOf(IDC_PAGE1_EDIT));
}

TEST_F(PropertySheetTest, PagesInASheetSomeoneElseRuns)
{
    CTextPage page;
    page.m_text = "from extension";
    std::vector<HPROPSHEETPAGE> pages;
    ASSERT_TRUE(CollectPage(CreatePropertySheetPageA(&page.m_psp), (LPARAM)&pages));

    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.pszCaption = "Shell Sheet";
    header.nPages = (UINT)pages.size();
    header.phpage = &pages[0];
    CDialogDriver driver;
    driver.ExpectBox("Shell Sheet").SetText(IDC_PAGE1_EDIT, "applied").Press(IDOK);

    EXPECT_GT(PropertySheetA(&header), 0);

    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ("from extension", driver.Shown(0).rounds.at(0).TextOf(IDC_PAGE1_EDIT));
    EXPECT_STREQ("applied", page.m_text);
    EXPECT_EQ(1, page.applies);
    EXPECT_EQ(NULL, page.m_hWnd);
}

// Dialogs from templates: data exchange both ways and its refusals with the
// framework's messages, modal dialogs on any thread, modeless dialogs.
#include "WinTest.h"

#include "afxwin.h"

#include "resource.h"

namespace
{
// Without an application object the framework's message box has the
// system's default caption.
const char kBoxCaption[] = "Error";

class CDdxDialog : public CDialog
{
public:
    CDdxDialog()
        : CDialog(IDD_DDX)
    {
    }

    CString m_text;
    int m_int = 0;
    UINT m_uint = 0;
    long m_long = 0;
    int m_check = 0;
    int m_radio = -1;
    CEdit m_textEdit;
    int initCalls = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_DDX_TEXT, m_textEdit);
        DDX_Text(pDX, IDC_DDX_TEXT, m_text);
        DDV_MaxChars(pDX, m_text, 10);
        DDX_Text(pDX, IDC_DDX_INT, m_int);
        DDX_Text(pDX, IDC_DDX_UINT, m_uint);
        DDX_Text(pDX, IDC_DDX_LONG, m_long);
        DDX_Check(pDX, IDC_DDX_CHECK, m_check);
        DDX_Radio(pDX, IDC_DDX_RADIO1, m_radio);
    }
    BOOL OnInitDialog() override
    {
        ++initCalls;
        return CDialog::OnInitDialog();
    }
    afx_msg void OnEnd42() { EndDialog(42); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDdxDialog, CDialog)
ON_BN_CLICKED(IDC_DDX_END42, &CDdxDialog::OnEnd42)
END_MESSAGE_MAP()

struct WorkerDialog
{
    INT_PTR result = 0;
    CString text;
    DWORD threadId = 0;
};

DWORD WINAPI RunDialogOnWorker(LPVOID param)
{
    WorkerDialog* w = (WorkerDialog*)param;
    w->threadId = GetCurrentThreadId();
    CDdxDialog dlg;
    dlg.m_text = "worker";
    w->result = dlg.DoModal();
    w->text = dlg.m_text;
    return 0;
}

class CModelessDialog : public CDialog
{
public:
    bool* deleted = nullptr;
    ~CModelessDialog()
    {
        if (deleted)
            *deleted = true;
    }

protected:
    void PostNcDestroy() override { delete this; }
    void OnOK() override { DestroyWindow(); }
    void OnCancel() override { DestroyWindow(); }
};
} // namespace

TEST(Dialog, DataGoesIntoTheControlsAndComesBack)
{
    CDdxDialog dlg;
    dlg.m_text = "hello";
    dlg.m_int = -17;
    dlg.m_uint = 4000000000u;
    dlg.m_long = 123456;
    dlg.m_check = BST_CHECKED;
    dlg.m_radio = 1;

    CDialogDriver driver;
    driver.ExpectDialog(IDD_DDX)
        .SetText(IDC_DDX_TEXT, "changed")
        .SetText(IDC_DDX_INT, " 42 ")
        .SetText(IDC_DDX_UINT, "7")
        .SetText(IDC_DDX_LONG, "-8")
        .Check(IDC_DDX_CHECK, BST_UNCHECKED)
        .Click(IDC_DDX_RADIO3)
        .Press(IDOK);

    EXPECT_EQ(IDOK, dlg.DoModal());

    EXPECT_EQ(1, dlg.initCalls);
    ASSERT_EQ(1u, driver.ShownCount());
    const CDialogDriver::Snapshot shown = driver.Shown(0).rounds.at(0);
    EXPECT_EQ("hello", shown.TextOf(IDC_DDX_TEXT));
    EXPECT_EQ("-17", shown.TextOf(IDC_DDX_INT));
    EXPECT_EQ("4000000000", shown.TextOf(IDC_DDX_UINT));
    EXPECT_EQ("123456", shown.TextOf(IDC_DDX_LONG));
    EXPECT_EQ(BST_CHECKED, shown.CheckOf(IDC_DDX_CHECK));
    EXPECT_EQ(BST_CHECKED, shown.CheckOf(IDC_DDX_RADIO2));
    EXPECT_EQ(BST_UNCHECKED, shown.CheckOf(IDC_DDX_RADIO1));

    EXPECT_STREQ("changed", dlg.m_text);
    EXPECT_EQ(42, dlg.m_int);
    EXPECT_EQ(7u, dlg.m_uint);
    EXPECT_EQ(-8, dlg.m_long);
    EXPECT_EQ(BST_UNCHECKED, dlg.m_check);
    EXPECT_EQ(2, dlg.m_radio);
    EXPECT_EQ(NULL, dlg.m_hWnd) << "the object let go of the window";
    EXPECT_EQ(NULL, dlg.m_textEdit.m_hWnd) << "and so did its bound control";
}

// A refused value keeps the dialog open with the framework's message; the
// user corrects it and OK goes through.
TEST(Dialog, RefusedValuesShowTheMessageAndKeepTheDialog)
{
    struct Case
    {
        int control;
        const char* bad;
        const char* message;
    };
    const Case cases[] = {
        {IDC_DDX_INT, "12x", "Please enter an integer."},
        {IDC_DDX_INT, "", "Please enter an integer."},
        {IDC_DDX_INT, "99999999999", "Please enter an integer."},
        {IDC_DDX_LONG, "- 3", "Please enter an integer."},
        {IDC_DDX_UINT, "-5", "Please enter a positive integer."},
        {IDC_DDX_TEXT, "eleven char", "Enter no more than 10 characters."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.bad + "\"");
        CDdxDialog dlg;
        dlg.m_int = 5;
        DWORD selection = 0;
        CDialogDriver driver;
        driver.ExpectDialog(IDD_DDX)
            .SetText(c.control, c.bad)
            .Press(IDOK)
            .Then()
            .Do([&](HWND h) { selection = (DWORD)SendMessageA(GetDlgItem(h, c.control), EM_GETSEL, 0, 0); })
            .SetText(c.control, c.control == IDC_DDX_TEXT ? "ten chars!" : "9")
            .Press(IDOK);
        driver.ExpectBox(kBoxCaption).Press(IDOK);

        EXPECT_EQ(IDOK, dlg.DoModal());

        EXPECT_EQ(std::vector<std::string>{c.message}, driver.BoxTexts());
        EXPECT_EQ(MAKELONG(0, strlen(c.bad)), selection) << "the refused text is selected for correction";
        if (c.control == IDC_DDX_INT)
        {
            EXPECT_EQ(9, dlg.m_int);
        }
    }
}

TEST(Dialog, CancelLeavesTheMembersAndEndDialogSetsTheResult)
{
    CDdxDialog dlg;
    dlg.m_text = "kept";
    {
        CDialogDriver driver;
        driver.ExpectDialog(IDD_DDX).SetText(IDC_DDX_TEXT, "typed").Press(IDCANCEL);
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
    }
    EXPECT_STREQ("kept", dlg.m_text);

    CDialogDriver driver;
    driver.ExpectDialog(IDD_DDX).Press(IDC_DDX_END42);
    EXPECT_EQ(42, dlg.DoModal()) << "a dialog object runs again";
    EXPECT_EQ(2, dlg.initCalls);
}

TEST(Dialog, DoModalRunsOnAWorkerThread)
{
    CDialogDriver driver;
    driver.ExpectDialog(IDD_DDX).SetText(IDC_DDX_TEXT, "from test").Press(IDOK);
    WorkerDialog w;
    HANDLE thread = CreateThread(NULL, 0, RunDialogOnWorker, &w, 0, NULL);
    EXPECT_TRUE(driver.WaitDone());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_EQ(IDOK, w.result);
    EXPECT_STREQ("from test", w.text);
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ(w.threadId, driver.Shown(0).threadId);
    EXPECT_EQ("worker", driver.Shown(0).rounds.at(0).TextOf(IDC_DDX_TEXT));
}

TEST(Dialog, ModelessDialogLivesUntilDestroyedAndMayDeleteItself)
{
    bool deleted = false;
    CModelessDialog* dlg = new CModelessDialog;
    dlg->deleted = &deleted;
    ASSERT_TRUE(dlg->Create(IDD_DDX));
    HWND h = dlg->m_hWnd;
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(dlg, CWnd::FromHandlePermanent(h));
    EXPECT_EQ(IDD_DDX, (int)(INT_PTR)GetPropA(h, CDialogDriver::TemplateIdProperty));
    EXPECT_FALSE(dlg->Create(IDD_DDX)) << "one window per object";

    // Keys reach the dialog manager through the window tree's pre-translation.
    MSG msg = {GetDlgItem(h, IDC_DDX_TEXT), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(AfxPreTranslateMessage(&msg));
    MSG other = {h, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(AfxPreTranslateMessage(&other));

    ::SendMessageA(h, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(deleted);
}

TEST(Dialog, MissingTemplateFails)
{
    CDialog dlg(9999);
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_FALSE(dlg.Create(9999));
    EXPECT_EQ(NULL, dlg.m_hWnd);
}

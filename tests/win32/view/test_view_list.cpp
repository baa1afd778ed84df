// The view's window and list, its toolbar, menus and status bar, and the
// commands that need no server.
#include "ViewTest.h"

#include "DibPixels.h"

#include "CItemIdManager.h"
#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CLoginDlg.h"
#include "CUserProperties.h"
#include "MenuItems.h"
#include "ViewCommands.h"

#include <commctrl.h>

#include <map>

namespace
{
// Two files and two folders, given out of alphabetical order and with folders mixed among files,
// so the list's sorting shows. Docs and a.pdf have time 0, which leaves their Modified cells
// empty, and the sizes 10 and 2048 put a.pdf before b.txt when sorted by size.
const char kItems[] =
    "<file name=\"b.txt\" displayname=\"b.txt\" publicurl=\"\" size=\"2048\" time=\"1700000000\" live=\"false\""
    " accesstype=\"1\" sharedtome=\"false\"/>"
    "<folder name=\"Docs\" displayname=\"Docs\" publicurl=\"\" size=\"0\" time=\"0\" live=\"false\""
    " accesstype=\"1\" sharedtome=\"false\"/>"
    "<file name=\"a.pdf\" displayname=\"a.pdf\" publicurl=\"\" size=\"10\" time=\"0\" live=\"false\""
    " accesstype=\"1\" sharedtome=\"false\"/>"
    "<folder name=\"Alpha\" displayname=\"Alpha\" publicurl=\"\" size=\"0\" time=\"1600000000\" live=\"true\""
    " accesstype=\"1\" sharedtome=\"false\"/>";

// Each test starts with kItems as the catalogue but builds the view itself with MakeView, so it
// can first write another catalogue, change the login or pick a browser and view mode.
class ViewListTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // Written after the base setup, so every test that writes nothing of its own sees these
        // four items.
        WriteCatalog(kItems);
    }

    LRESULT Notify(UINT code, NMHDR* pHdr)
    {
        // The header is made to look as if the list control sent it. The view window gets it as
        // WM_NOTIFY under control ID 123, which the first test shows is the list's own ID, and the
        // view's answer is returned.
        pHdr->hwndFrom = m_pView->m_hwndList;
        pHdr->idFrom = 123;
        pHdr->code = code;
        return SendMessageA(m_hwndView, WM_NOTIFY, 123, (LPARAM)pHdr);
    }

    void ClickHeader(int nColumn, int nButton)
    {
        // Zeroed so that every field other than the column and the button reads as zero; an
        // iButton of 0 is the left button, and 1 is the right.
        NMHEADERA hdr;
        memset(&hdr, 0, sizeof hdr);
        hdr.iItem = nColumn;
        hdr.iButton = nButton;
        Notify(HDN_ITEMCLICKA, &hdr.hdr);
    }

    // GetMenuState gives (UINT)-1 when no item has that command ID, so callers must not test its
    // bits directly.
    UINT MenuState(HMENU hMenu, UINT nId) { return GetMenuState(hMenu, nId, MF_BYCOMMAND); }
};

// What the window shows on the screen now, pixel by pixel.
std::vector<DWORD> ScreenPixels(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC hdc = GetDC(hwnd);
    // The client area is copied from the screen DC into a memory bitmap, so two captures of the
    // same window can be compared value by value to see whether anything on screen changed.
    std::vector<DWORD> pixels = DibPixels(hdc, rc.right, rc.bottom,
                                          [&](HDC mem) { BitBlt(mem, 0, 0, rc.right, rc.bottom, hdc, 0, 0, SRCCOPY); });
    ReleaseDC(hwnd, hdc);
    return pixels;
}

bool Grayed(UINT uState)
{
    // A missing item gives (UINT)-1, whose bits include MF_GRAYED; checking for it first makes an
    // absent item count as not grayed.
    return uState != (UINT)-1 && (uState & MF_GRAYED);
}
} // namespace

TEST_F(ViewListTest, FillListsFoldersFirstWithSizeTypeAndTime)
{
    MakeView();
    std::vector<std::vector<std::string>> rows = Rows();
    // Folders come first, each group in name order: Alpha and Docs, then a.pdf and b.txt, whatever
    // order the catalogue gives them in.
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ("Alpha", rows[0][0]);
    EXPECT_EQ("Docs", rows[1][0]);
    EXPECT_EQ("a.pdf", rows[2][0]);
    EXPECT_EQ("b.txt", rows[3][0]);
    // Folders have no size; an item of time 0 has no modification time.
    EXPECT_EQ("", rows[0][1]);
    EXPECT_EQ("", rows[1][1]);
    // Alpha's time is 1600000000 and b.txt's is 1700000000, so only those two rows get a Modified
    // text.
    EXPECT_EQ("Folder", rows[1][2]);
    EXPECT_NE("", rows[3][1]);
    EXPECT_EQ("", rows[1][3]);
    EXPECT_EQ("", rows[2][3]);
    EXPECT_NE("", rows[0][3]);
    EXPECT_NE("", rows[3][3]);

    ASSERT_EQ(4, ColumnCount());
    const char* titles[] = {"Name", "Size", "Type", "Modified"};
    const int widths[] = {210, 120, 120, 130};
    for (int i = 0; i < 4; ++i)
    {
        char sz[64] = "";
        LVCOLUMNA col;
        memset(&col, 0, sizeof col);
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.pszText = sz;
        col.cchTextMax = sizeof sz;
        ASSERT_TRUE(SendMessageA(m_pView->m_hwndList, LVM_GETCOLUMNA, i, (LPARAM)&col));
        EXPECT_STREQ(titles[i], sz);
        if (i == 3) // wider when a whole date and time needs it
            EXPECT_GE(col.cx, widths[i]);
        else
            EXPECT_EQ(widths[i], col.cx);
        // Only Size, column 1, is right-aligned; the other three columns are left-aligned.
        EXPECT_EQ(i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT, col.fmt & LVCFMT_JUSTIFYMASK);
    }
    EXPECT_EQ((DWORD)LVS_REPORT, (DWORD)GetWindowLongA(m_pView->m_hwndList, GWL_STYLE) & LVS_TYPEMASK);
    EXPECT_EQ(123, GetDlgCtrlID(m_pView->m_hwndList));

    // The list window goes to whoever asks the view window for it.
    HWND hwndList = NULL;
    // WM_NSF_GETLISTVIEW writes the list handle through the pointer in wParam and returns 1.
    EXPECT_EQ(1, SendMessageA(m_hwndView, WM_NSF_GETLISTVIEW, (WPARAM)&hwndList, 0));
    EXPECT_EQ(m_pView->m_hwndList, hwndList);
}

// The item ID holds 32 bits of size; files of 2 GiB and more show their
// whole size from the catalogue, in the root and in a subfolder.
TEST_F(ViewListTest, SizesOfTwoGigabytesAndMoreShowWhole)
{
    // 5368709120 is 5 × 2^30 and 3221225472 is 3 × 2^30. 4294967297 is 2^32 + 1, whose low 32 bits
    // are just 1. 1536 is 1.5 × 1024, which shows as "1.50 KB".
    const std::string files = "<file name=\"five.iso\" size=\"5368709120\"/>"
                              "<file name=\"three.iso\" size=\"3221225472\"/>"
                              "<file name=\"four.bin\" size=\"4294967297\"/>"
                              "<file name=\"small.txt\" size=\"1536\"/>";
    CItemIdManager ids;
    for (std::string folder : {"", "Big"})
    {
        SCOPED_TRACE("folder: " + folder);
        if (folder.empty())
        {
            WriteCatalog(files);
        }
        else
        {
            WriteCatalog("<folder name=\"Big\">" + files + "</folder>");
            // The folder's item ID now names Big, so the view lists Big's contents and not the
            // root's.
            m_pFolder->m_pidl = ids.Create(NSF_ITEM_FOLDER, "Big", "Big", 0, 0, 0, 0, 0, 1);
        }
        // A fresh view on each pass; the DestroyView at the end of the loop lets the next pass
        // build another one.
        MakeView();
        std::map<std::string, std::string> sizes;
        for (const std::vector<std::string>& row : Rows())
            sizes[row[0]] = row[1];
        EXPECT_EQ("5.00 GB", sizes["five.iso"]);
        EXPECT_EQ("3.00 GB", sizes["three.iso"]);
        EXPECT_EQ("4.00 GB", sizes["four.bin"]) << "not its low 32 bits";
        EXPECT_EQ("1.50 KB", sizes["small.txt"]);

        // Sorted by size, they come in the order of their whole sizes.
        NMHEADERA hdr;
        memset(&hdr, 0, sizeof hdr);
        // Column 1 is Size and iButton 0 the left button, so the list sorts ascending by the whole
        // sizes: 1536 < 3221225472 < 4294967297 < 5368709120.
        hdr.iItem = 1;
        Notify(HDN_ITEMCLICKA, &hdr.hdr);
        EXPECT_EQ((std::vector<std::string>{"small.txt", "three.iso", "four.bin", "five.iso"}), Names());
        DestroyView();
    }
}

TEST_F(ViewListTest, RefreshRereadsTheCatalogue)
{
    MakeView();
    WriteCatalog("<file name=\"new.txt\" displayname=\"new.txt\" publicurl=\"\" size=\"1\" time=\"0\" live=\"false\""
                 " accesstype=\"1\" sharedtome=\"false\"/>");
    // IDM_REFRESH returns 0 from WM_COMMAND and the list then holds only the one item of the
    // rewritten catalogue.
    EXPECT_EQ(0, SendMessageA(m_hwndView, WM_COMMAND, IDM_REFRESH, 0));
    EXPECT_EQ(std::vector<std::string>{"new.txt"}, Names());
}

TEST_F(ViewListTest, LoggedOutFillShowsTheNoticeOnce)
{
    SetLoggedIn(false);
    CDialogDriver driver;
    // The login dialog that the logged-out fill raises is answered with Cancel, so MakeView
    // returns with no items.
    driver.ExpectDialog(IDD_LOGIN).Press(IDCANCEL);
    MakeView();
    EXPECT_EQ(0, ListView_GetItemCount(m_pView->m_hwndList));
    HWND hwndNotice = m_pView->m_hwndNotice;
    ASSERT_TRUE(hwndNotice != NULL);
    char sz[256] = "";
    GetWindowTextA(hwndNotice, sz, sizeof sz);
    EXPECT_NE(std::string::npos, std::string(sz).find("Parcelane was unable to open the volume"));
    // Auto Login off: the columns are there, in the browser's mode.
    EXPECT_EQ(4, ColumnCount());

    // A second fill while still logged out must reuse the existing notice window, not add another
    // one.
    EXPECT_EQ(S_OK, m_pShellView->Refresh());
    EXPECT_EQ(hwndNotice, m_pView->m_hwndNotice);
    int nStatics = 0;
    // Each Static child of the view window is counted; a second notice would make the count two.
    for (HWND h = GetWindow(m_hwndView, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    {
        char szClass[32] = "";
        GetClassNameA(h, szClass, sizeof szClass);
        if (lstrcmpiA(szClass, "Static") == 0)
            ++nStatics;
    }
    EXPECT_EQ(1, nStatics);
    EXPECT_EQ(0, ListView_GetItemCount(m_pView->m_hwndList));
}

TEST_F(ViewListTest, AutoLoginFailedGivesIconModeWithoutColumnsOrImages)
{
    SetLoggedIn(false);
    theApp.m_bAutoLogin = TRUE;
    CDialogDriver driver;
    driver.ExpectDialog(IDD_LOGIN).Press(IDCANCEL);
    // Details is asked for, yet after a failed automatic login the list comes up in icon mode with
    // no columns and no image lists.
    MakeView(FVM_DETAILS);
    HWND hwndList = m_pView->m_hwndList;
    EXPECT_EQ((DWORD)LVS_ICON, (DWORD)GetWindowLongA(hwndList, GWL_STYLE) & LVS_TYPEMASK);
    EXPECT_EQ(0, ColumnCount());
    EXPECT_TRUE(ListView_GetImageList(hwndList, LVSIL_NORMAL) == NULL);
    EXPECT_TRUE(ListView_GetImageList(hwndList, LVSIL_SMALL) == NULL);
}

TEST_F(ViewListTest, HeaderClicksSortWithTheLeftButtonOnly)
{
    MakeView();
    ClickHeader(1, 0); // size: folders first, then the smaller file
    std::vector<std::string> bySize = Names();
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Docs", "a.pdf", "b.txt"}), bySize);
    // Both folders still come before the files; among them Docs (time 0) comes before Alpha
    // (1600000000), and a.pdf (0) comes before b.txt (1700000000).
    ClickHeader(3, 0); // time: a.pdf (0) before b.txt
    ClickHeader(3, 0); // the same order again, never reversed
    EXPECT_EQ((std::vector<std::string>{"Docs", "Alpha", "a.pdf", "b.txt"}), Names());
    // iButton 1 is the right button; the order stays as it was.
    ClickHeader(0, 1); // right button: nothing
    EXPECT_EQ((std::vector<std::string>{"Docs", "Alpha", "a.pdf", "b.txt"}), Names());
}

TEST_F(ViewListTest, ViewModeComesBackFromTheViewStateStream)
{
    // With a stream in the browser, the view mode is saved to it and read back from it.
    m_browser.m_bHasStream = true;
    MakeView(FVM_DETAILS);
    SendMessageA(m_hwndView, WM_COMMAND, IDM_VIEW_SMALLICONS, 0);
    EXPECT_EQ((DWORD)LVS_SMALLICON, (DWORD)GetWindowLongA(m_pView->m_hwndList, GWL_STYLE) & LVS_TYPEMASK);
    EXPECT_EQ((UINT)IDM_VIEW_SMALLICONS, m_browser.m_toolbarChecked);
    // SaveViewState writes its whole state to the browser's stream, and the saved bytes are
    // compared in full.
    EXPECT_EQ(S_OK, m_pShellView->SaveViewState());
    EXPECT_EQ(std::string("\1\0\0\0\2\0\0\0", 8), m_browser.StreamBytes());
    DestroyView();

    // Details is asked for again, but the stored state brings back small icons, both in
    // GetCurrentInfo and in the list's style.
    MakeView(FVM_DETAILS);
    FOLDERSETTINGS fs;
    EXPECT_EQ(S_OK, m_pShellView->GetCurrentInfo(&fs));
    EXPECT_EQ((UINT)FVM_SMALLICON, fs.ViewMode);
    EXPECT_EQ((DWORD)LVS_SMALLICON, (DWORD)GetWindowLongA(m_pView->m_hwndList, GWL_STYLE) & LVS_TYPEMASK);
    DestroyView();

    // A browser without a stream keeps the mode it passes.
    CFakeBrowser plain;
    // This browser has no stream, so nothing stored overrides the FVM_LIST passed in.
    MakeView(FVM_LIST, &plain);
    EXPECT_EQ(S_OK, m_pShellView->GetCurrentInfo(&fs));
    EXPECT_EQ((UINT)FVM_LIST, fs.ViewMode);
    DestroyView();
}

TEST_F(ViewListTest, ChangingTheViewModeRedrawsTheWholeList)
{
    // What each mode leaves on the screen is what a full repaint in the new
    // mode draws: nothing of the old mode stays under the new one.
    struct Case
    {
        UINT from, command;
    } cases[] = {{FVM_ICON, IDM_VIEW_DETAILS}, {FVM_DETAILS, IDM_VIEW_LARGEICONS}, {FVM_LIST, IDM_VIEW_SMALLICONS}};
    for (const Case& c : cases)
    {
        MakeView(c.from);
        HWND hwndList = m_pView->m_hwndList;
        // The list is given time to paint fully before the mode changes and again after, so the
        // capture shows what the change itself left on screen.
        PumpFor(100);
        SendMessageA(m_hwndView, WM_COMMAND, c.command, 0);
        PumpFor(100);
        std::vector<DWORD> shown = ScreenPixels(hwndList);
        // A forced full repaint in the new mode; if anything of the old mode had stayed, the
        // second capture would differ from the first.
        RedrawWindow(hwndList, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpFor(50);
        EXPECT_TRUE(shown == ScreenPixels(hwndList)) << c.from << " -> " << c.command;
        DestroyView();
    }
}

TEST_F(ViewListTest, AFailedCreationKeepsNoWindowAndNoBrowser)
{
    // AddRef followed by Release returns the count as it was before the pair, which lets the test
    // compare a browser's references before and after.
    auto refsOf = [](IUnknown* p) {
        p->AddRef();
        return p->Release();
    };
    // A common dialog whose frame is already gone: the view's window can't
    // be made once the browsers are taken.
    CFakeBrowser dialog(true);
    HWND hwndFrame = dialog.m_hwnd;
    // A window is made and at once destroyed, so the fake dialog's handle no longer names any
    // window.
    dialog.m_hwnd = CreateWindowExA(0, "STATIC", "gone", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    DestroyWindow(dialog.m_hwnd);
    // Taken before the failing call, so any reference the view takes on the browser and keeps
    // would show as a higher count afterwards.
    ULONG nRefs = refsOf(static_cast<IShellBrowser*>(&dialog));

    IShellFolder* psf = static_cast<IShellFolder*>(m_pFolder);
    ASSERT_EQ(S_OK, psf->CreateViewObject(m_browser.m_hwnd, IID_IShellView, (void**)&m_pShellView));
    m_pView = static_cast<CNSFShellView*>(static_cast<IShellView2*>(m_pShellView));
    FOLDERSETTINGS fs = {FVM_DETAILS, 0};
    RECT rc = {0, 0, 600, 400};
    // Preset to a value other than NULL so the test can see CreateViewWindow clear it on failure.
    HWND hwnd = reinterpret_cast<HWND>(1);
    EXPECT_TRUE(FAILED(m_pShellView->CreateViewWindow(NULL, &fs, &dialog, &rc, &hwnd)));
    // The real frame handle is put back so the fake browser holds a live window again.
    dialog.m_hwnd = hwndFrame;
    EXPECT_TRUE(hwnd == NULL);
    // The count is back where it was: whatever the view took from the browser during the failed
    // creation was released again.
    EXPECT_EQ(nRefs, refsOf(static_cast<IShellBrowser*>(&dialog)));
    EXPECT_TRUE(m_pView->m_pShellBrowser == NULL);
    EXPECT_TRUE(m_pView->m_pCommDlgBrowser == NULL);
    // Without a window, GetWindow gives E_FAIL.
    EXPECT_EQ(E_FAIL, m_pShellView->GetWindow(&hwnd));

    // The same view then opens in a live browser and lets it go when closed.
    nRefs = refsOf(static_cast<IShellBrowser*>(&m_browser));
    ASSERT_EQ(S_OK, m_pShellView->CreateViewWindow(NULL, &fs, &m_browser, &rc, &m_hwndView));
    EXPECT_TRUE(IsWindow(m_hwndView));
    EXPECT_EQ(4u, Names().size());
    DestroyView();
    // Closing the view releases every reference it took on the live browser.
    EXPECT_EQ(nRefs, refsOf(static_cast<IShellBrowser*>(&m_browser)));
}

TEST_F(ViewListTest, KeysGoToTheEditBoxWhileALabelIsEdited)
{
    MakeView();
    // Row 2 is a.pdf, the file whose label gets edited.
    Select({2});
    MSG msg = {m_pView->m_hwndList, WM_KEYDOWN, VK_F2, 0, 0, {0, 0}};
    // F2 is the view's Rename: it starts the label edit.
    EXPECT_EQ(S_OK, m_pShellView->TranslateAccelerator(&msg));
    Pump();
    EXPECT_TRUE(m_pView->m_bInLabelEdit);
    HWND hwndEdit = ListView_GetEditControl(m_pView->m_hwndList);
    ASSERT_TRUE(hwndEdit != NULL);

    struct Case
    {
        UINT message;
        WPARAM wParam;
        HRESULT expected;
    } cases[] = {
        {WM_KEYDOWN, VK_DELETE, S_OK}, // not the view's Delete
        {WM_KEYDOWN, VK_F2, S_OK},     // not a second Rename
        {WM_CHAR, 'x', S_OK},
        {WM_MOUSEMOVE, 0, S_FALSE},
    };
    for (const Case& c : cases)
    {
        MSG key = {hwndEdit, c.message, c.wParam, 0, 0, {0, 0}};
        EXPECT_EQ(c.expected, m_pShellView->TranslateAccelerator(&key)) << c.message << " " << c.wParam;
    }
    // Still four items: the Delete key sent to the edit box deleted nothing.
    EXPECT_EQ(4, ListView_GetItemCount(m_pView->m_hwndList));
    // Escape ends the edit without a rename.
    SendMessageA(hwndEdit, WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    // The edit is over and the old name a.pdf stays in place.
    EXPECT_FALSE(m_pView->m_bInLabelEdit);
    EXPECT_EQ("a.pdf", Names()[2]);

    // Without an edit only the accelerators are taken.
    MSG other = {m_pView->m_hwndList, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
    EXPECT_EQ(S_FALSE, m_pShellView->TranslateAccelerator(&other));
}

TEST_F(ViewListTest, StatusBarFollowsLoginAndQueueB)
{
    MakeView();
    // The right edges of the five parts; -1 makes the last part run to the end of the bar.
    EXPECT_EQ((std::vector<int>{150, 350, 650, 850, -1}), m_browser.m_statusParts);
    EXPECT_EQ("Parcelane v0.7", m_browser.m_statusText[0]);
    EXPECT_EQ("You are logged in as anna", m_browser.m_statusText[1]);
    EXPECT_EQ(m_pView->m_hIconUser, m_browser.m_statusIcon[1]);
    EXPECT_TRUE(m_pView->m_hIconUser != NULL);
    EXPECT_EQ("Ready", m_browser.m_statusText[2]);
    EXPECT_EQ("Idle...", m_browser.m_statusTip[2]);
    EXPECT_EQ(m_pView->m_hIconReady, m_browser.m_statusIcon[2]);
    EXPECT_EQ("No jobs pending", m_browser.m_statusText[3]);
    EXPECT_EQ("0 B  of 0 B used", m_browser.m_statusText[4]);

    struct Case
    {
        const char* name;
        int nFiles;
        int nUploaded;
        const char* text;
        const char* tip;
    } cases[] = {
        {"one of three uploaded, 40 %", 3, 1, "Uploading File 2 of 3 - 40% Completed...", "Performing File Upload"},
        {"all three uploaded", 3, 3, "Uploading File 3 of 3 - 100% Completed...", "Performing File Upload"},
    };
    for (const Case& c : cases)
    {
        CJobRecord* pJob = new CJobRecord();
        pJob->m_nType = JOB_UPLOAD;
        for (int i = 0; i < c.nFiles; ++i)
        {
            UploadItem item;
            item.m_nSize = 100;
            item.m_bUploaded = i < c.nUploaded;
            // Uploaded files count 100 of their 100 bytes, the next file 20 and the rest 0. With 3
            // files and 1 uploaded that is 100 + 20 + 0 = 120 of 300, 40 %, while file 2 is under
            // way; with all 3 uploaded it is 300 of 300, 100 %, and the text shows file 3 of 3.
            item.m_nDone = i < c.nUploaded ? 100 : (i == c.nUploaded ? 20 : 0);
            pJob->m_vecItems.push_back(item);
        }
        theApp.m_pUploadQueue->Enqueue(pJob);
        // WM_NSF_TICK returns 1 and updates the status bar from the queue's current job.
        EXPECT_EQ(1, SendMessageA(m_hwndView, WM_NSF_TICK, 0, 0));
        EXPECT_EQ(c.text, m_browser.m_statusText[2]) << c.name;
        EXPECT_EQ(c.tip, m_browser.m_statusTip[2]) << c.name;
        EXPECT_EQ(m_pView->m_hIconBusy, m_browser.m_statusIcon[2]) << c.name;
        EXPECT_EQ("1 job(s) pending...", m_browser.m_statusText[3]) << c.name;
        // The job is taken off again, so the next case starts with a single job once more.
        theApp.m_pUploadQueue->RemoveCurrent();
    }

    // Synchronize All puts a job into the same upload queue, and the next tick shows it as the
    // current work.
    SendMessageA(m_hwndView, WM_COMMAND, IDM_SYNC_ALL, 0);
    SendMessageA(m_hwndView, WM_NSF_TICK, 0, 0);
    EXPECT_EQ("Performing Synchronization", m_browser.m_statusText[2]);
    EXPECT_EQ("Performing Synchronization", m_browser.m_statusTip[2]);
    theApp.m_pUploadQueue->RemoveCurrent();

    // After a logout the user's icon stays.
    SetLoggedIn(false);
    SendMessageA(m_hwndView, WM_NSF_TICK, 0, 0);
    EXPECT_EQ("You are not logged in", m_browser.m_statusText[1]);
    EXPECT_EQ(m_pView->m_hIconUser, m_browser.m_statusIcon[1]);
    EXPECT_EQ("Offline", m_browser.m_statusText[2]);
    EXPECT_EQ("Offline...", m_browser.m_statusTip[2]);
    EXPECT_EQ(m_pView->m_hIconOffline, m_browser.m_statusIcon[2]);
    EXPECT_EQ("No jobs pending", m_browser.m_statusText[3]);
}

TEST_F(ViewListTest, StatusBarPartsAreWideEnoughForTheirTexts)
{
    // A font larger than the one the fixed widths were made for: every part
    // must still show its whole text, the storage text included.
    MoveWindow(m_browser.m_hwnd, 0, 0, 1200, 500, TRUE);
    // A negative height asks for a character height of 22 pixels, larger than the font the fixed
    // widths were made for.
    HFONT font = CreateFontA(-22, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
    ASSERT_TRUE(font != NULL);
    m_browser.AddStatusBar(font);
    // 67 bytes used of 1 << 30 = 1073741824 bytes, which shows as "67 B  of 1 GB used".
    theApp.m_pUserProperties->SetUsedStorageQuota(67);
    theApp.m_pUserProperties->SetMaxStorageQuota(1L << 30);
    MakeView();
    SendMessageA(m_hwndView, WM_NSF_TICK, 0, 0);
    EXPECT_EQ("67 B  of 1 GB used", m_browser.m_statusText[4]);

    HWND bar = m_browser.m_hwndStatus;
    RECT barRect;
    GetClientRect(bar, &barRect);
    ASSERT_EQ(5, (int)SendMessageA(bar, SB_GETPARTS, 0, 0));
    HDC dc = GetDC(bar);
    HGDIOBJ old = SelectObject(dc, font);
    for (int part = 0; part < 5; ++part)
    {
        RECT rc;
        ASSERT_TRUE(SendMessageA(bar, SB_GETRECT, part, (LPARAM)&rc));
        char text[256] = "";
        SendMessageA(bar, SB_GETTEXTA, part, (LPARAM)text);
        SIZE size = {0, 0};
        GetTextExtentPoint32A(dc, text, (int)strlen(text), &size);
        int room = rc.right - rc.left;
        // A part that carries an icon loses the width of a small icon to it before its text
        // starts.
        if (SendMessageA(bar, SB_GETICON, part, 0))
            room -= GetSystemMetrics(SM_CXSMICON);
        // Strictly greater than the text's width, measured in the same font the bar uses.
        EXPECT_GT(room, size.cx) << part << ": " << text;
        // No part may reach past the right edge of the bar's client area.
        EXPECT_LE(rc.right, barRect.right) << part << ": " << text;
    }
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    Picture("view-status-bar");

    // The quotas are set back to 0 and the added status bar is destroyed, so no later test sees
    // them.
    DestroyView();
    theApp.m_pUserProperties->SetUsedStorageQuota(0);
    theApp.m_pUserProperties->SetMaxStorageQuota(0);
    DestroyWindow(bar);
    m_browser.m_hwndStatus = NULL;
    DeleteObject(font);
}

TEST_F(ViewListTest, TheModifiedColumnFitsAWholeDateAndTime)
{
    MakeView();
    HWND hwndList = m_pView->m_hwndList;
    // The widest of a year's dates and times in this system's format.
    SYSTEMTIME st;
    GetLocalTime(&st);
    // 28 December, 22:58:58 in the current year uses two-digit month, day, hour, minute and
    // second, the widest numbers such a date and time can have.
    st.wMonth = 12;
    st.wDay = 28;
    st.wHour = 22;
    st.wMinute = 58;
    st.wSecond = 58;
    char date[32] = "", time[32] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, NULL, time, sizeof time);
    std::string text = std::string(date) + " " + time;
    // LVM_GETSTRINGWIDTHA measures the text in the list's own font.
    int needed = (int)SendMessageA(hwndList, LVM_GETSTRINGWIDTHA, 0, (LPARAM)text.c_str());
    EXPECT_GT(ListView_GetColumnWidth(hwndList, 3), needed) << text;
    EXPECT_GE(ListView_GetColumnWidth(hwndList, 3), 130) << "never narrower than its default";
    // Every time the list shows fits as well.
    for (const auto& row : Rows())
    {
        int width = (int)SendMessageA(hwndList, LVM_GETSTRINGWIDTHA, 0, (LPARAM)row[3].c_str());
        // The column must also be wider than each Modified text the list actually shows.
        EXPECT_GT(ListView_GetColumnWidth(hwndList, 3), width) << row[3];
    }
}

TEST_F(ViewListTest, SelectionSetsStatusTextAndToolbar)
{
    MakeView();
    // The toolbar bitmap is added once and the four view-mode buttons are added with it.
    EXPECT_EQ(1, m_browser.m_nAddBitmap);
    ASSERT_EQ(4u, m_browser.m_toolbarItems.size());
    const int ids[] = {IDM_VIEW_LARGEICONS, IDM_VIEW_SMALLICONS, IDM_VIEW_LIST, IDM_VIEW_DETAILS};
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(ids[n], m_browser.m_toolbarItems[n].idCommand);
        EXPECT_EQ(10 + n, m_browser.m_toolbarItems[n].iBitmap);
        EXPECT_EQ(20 + n, (int)m_browser.m_toolbarItems[n].iString);
        // As one check group, exactly one of the four mode buttons is checked at a time.
        EXPECT_EQ(TBSTYLE_CHECKGROUP, m_browser.m_toolbarItems[n].fsStyle);
    }

    struct Case
    {
        std::vector<int> selection;
        const char* text;
        bool copy, properties;
    } cases[] = {
        {{}, "", false, false},
        {{1}, "1 object(s) selected", true, true},
        {{0, 3}, "2 object(s) selected", true, false},
    };
    for (const Case& c : cases)
    {
        Select(c.selection);
        Pump();
        EXPECT_EQ(c.text, m_browser.m_statusTextSB);
        EXPECT_EQ(c.copy, m_browser.m_toolbarEnabled[IDM_COPY]);
        EXPECT_EQ(c.copy, m_browser.m_toolbarEnabled[IDM_CUT]);
        EXPECT_EQ(c.copy, m_browser.m_toolbarEnabled[IDM_DELETE]);
        EXPECT_EQ(c.properties, m_browser.m_toolbarEnabled[IDM_PROPERTIES]);
        EXPECT_FALSE(m_browser.m_toolbarEnabled[IDM_PASTE]); // nothing on the clipboard
    }
    EXPECT_EQ((UINT)IDM_VIEW_DETAILS, m_browser.m_toolbarChecked);
}

TEST_F(ViewListTest, MenusMergedPerActivationState)
{
    MakeView();
    // Activated with focus, the view merges its own menus into the browser's and keeps the same
    // handle in m_hMenu.
    EXPECT_EQ(S_OK, m_pShellView->UIActivate(SVUIA_ACTIVATE_FOCUS));
    HMENU hMenu = m_browser.m_hmenuSet;
    ASSERT_TRUE(hMenu != NULL);
    EXPECT_EQ(hMenu, m_pView->m_hMenu);
    EXPECT_EQ((std::vector<std::string>{"Ne&w", "-", "Synchronize &All...", "&Synchronize this folder...", "-",
                                        "&Delete", "R&ename", "-", "P&roperties", "-", "&Close"}),
              m_browser.PopupTexts(hMenu, FCIDM_MENU_FILE));
    EXPECT_EQ((std::vector<std::string>{"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V", "-", "Select &All\tCtrl+A",
                                        "&Invert Selection"}),
              m_browser.PopupTexts(hMenu, FCIDM_MENU_EDIT));
    EXPECT_EQ((std::vector<std::string>{"&Toolbar", "-", "&Large Icons", "&Small Icons", "L&ist", "&Details", "-", "-",
                                        "&Options"}),
              m_browser.PopupTexts(hMenu, FCIDM_MENU_VIEW));
    EXPECT_EQ((std::vector<std::string>{"&Help Topics", "-", "&About"}), m_browser.PopupTexts(hMenu, FCIDM_MENU_HELP));

    // Focus elsewhere: only View and Help.
    EXPECT_EQ(S_OK, m_pShellView->UIActivate(SVUIA_ACTIVATE_NOFOCUS));
    hMenu = m_browser.m_hmenuSet;
    EXPECT_EQ(std::vector<std::string>{"&Close"}, m_browser.PopupTexts(hMenu, FCIDM_MENU_FILE));
    EXPECT_TRUE(m_browser.PopupTexts(hMenu, FCIDM_MENU_EDIT).empty());
    EXPECT_EQ(9u, m_browser.PopupTexts(hMenu, FCIDM_MENU_VIEW).size());
    EXPECT_EQ(3u, m_browser.PopupTexts(hMenu, FCIDM_MENU_HELP).size());

    // On deactivation the merged menu is removed from the browser and the view forgets its handle.
    EXPECT_EQ(S_OK, m_pShellView->UIActivate(SVUIA_DEACTIVATE));
    EXPECT_TRUE(m_browser.m_hmenuSet == NULL);
    EXPECT_TRUE(m_pView->m_hMenu == NULL);
}

TEST_F(ViewListTest, OpeningMenusGraysByLoginAndSelection)
{
    MakeView();
    m_pShellView->UIActivate(SVUIA_ACTIVATE_FOCUS);
    HMENU hMenu = m_pView->m_hMenu;
    Select({});
    // With no selection, every item that acts on a selection is grayed, and so is Paste;
    // Synchronize All is not, since the user is logged in.
    SendMessageA(m_hwndView, WM_INITMENUPOPUP, (WPARAM)hMenu, 0);
    EXPECT_TRUE(Grayed(MenuState(hMenu, IDM_CUT)));
    EXPECT_TRUE(Grayed(MenuState(hMenu, IDM_COPY)));
    EXPECT_TRUE(Grayed(MenuState(hMenu, IDM_DELETE)));
    EXPECT_TRUE(Grayed(MenuState(hMenu, IDM_RENAME)));
    EXPECT_TRUE(Grayed(MenuState(hMenu, IDM_PASTE)));
    EXPECT_FALSE(Grayed(MenuState(hMenu, IDM_SYNC_ALL)));
    // The mode now in use, Details, is the one checked.
    EXPECT_TRUE(MenuState(hMenu, IDM_VIEW_DETAILS) & MF_CHECKED);
    EXPECT_FALSE(MenuState(hMenu, IDM_VIEW_LARGEICONS) & MF_CHECKED);

    // A later change of state merges the items again, enabled.
    m_pShellView->UIActivate(SVUIA_ACTIVATE_NOFOCUS);
    m_pShellView->UIActivate(SVUIA_ACTIVATE_FOCUS);
    hMenu = m_pView->m_hMenu;
    SetLoggedIn(false);
    Select({1});
    SendMessageA(m_hwndView, WM_INITMENUPOPUP, (WPARAM)hMenu, 0);
    // Logged out, every command that needs the server is grayed even with an item selected; Select
    // All needs no server and stays enabled.
    for (UINT nId : {IDM_RENAME, IDM_COPY, IDM_CUT, IDM_DELETE, IDM_SYNC_ALL, IDM_SYNC_FOLDER, IDM_PASTE})
        EXPECT_TRUE(Grayed(MenuState(hMenu, nId))) << nId;
    EXPECT_FALSE(Grayed(MenuState(hMenu, IDM_SELECT_ALL)));
}

TEST_F(ViewListTest, SelectAllAndInvertSelection)
{
    MakeView();
    Select({1});
    // Inverting the selection of row 1 selects rows 0, 2 and 3 and leaves row 1 unselected.
    SendMessageA(m_hwndView, WM_COMMAND, IDM_INVERT_SELECTION, 0);
    EXPECT_EQ(3u, ListView_GetSelectedCount(m_pView->m_hwndList));
    EXPECT_FALSE(ListView_GetItemState(m_pView->m_hwndList, 1, LVIS_SELECTED));
    SendMessageA(m_hwndView, WM_COMMAND, IDM_SELECT_ALL, 0);
    EXPECT_EQ(4u, ListView_GetSelectedCount(m_pView->m_hwndList));
}

TEST_F(ViewListTest, SynchronisationsGoToQueueB)
{
    MakeView();
    SendMessageA(m_hwndView, WM_COMMAND, IDM_SYNC_ALL, 0);
    SendMessageA(m_hwndView, WM_COMMAND, IDM_SYNC_FOLDER, 0);
    CJobQueue* pQueue = theApp.m_pUploadQueue;
    // Both synchronisations land in the upload queue, in the order they were given.
    ASSERT_EQ(2, pQueue->GetCount());
    CJobRecord job;
    ASSERT_TRUE(pQueue->CopyCurrent(job));
    EXPECT_EQ(JOB_SYNC_ALL, job.m_nType);
    pQueue->RemoveCurrent();
    ASSERT_TRUE(pQueue->CopyCurrent(job));
    EXPECT_EQ(JOB_SYNC_FOLDER, job.m_nType);
    // Synchronizing this folder in the root gives an empty target.
    EXPECT_EQ(CString(""), job.m_strTarget); // the root
}

TEST_F(ViewListTest, DeleteAnsweredNoKeepsEverything)
{
    MakeView();
    Select({3});
    CDialogDriver driver;
    // The confirmation is answered No, so the item list stays as it was.
    driver.ExpectBox("Parcelane 0.7").Press(IDNO);
    SendMessageA(m_hwndView, WM_COMMAND, IDM_DELETE, 0);
    ASSERT_EQ(1u, driver.ShownCount());
    EXPECT_EQ("Are you sure you want to delete 'b.txt'?", driver.Shown(0).text);
    EXPECT_EQ(4, ListView_GetItemCount(m_pView->m_hwndList));

    Select({0, 3});
    driver.ExpectBox("Parcelane 0.7").Press(IDNO);
    SendMessageA(m_hwndView, WM_COMMAND, IDM_DELETE, 0);
    // Two items give a count in the question in place of a single quoted name.
    EXPECT_EQ("Are you sure you want to delete these 2 items?", driver.Shown(1).text);
    EXPECT_EQ(4, ListView_GetItemCount(m_pView->m_hwndList));
}

TEST_F(ViewListTest, PublishBelowMyNeighbourhoodDoesNothing)
{
    WriteCatalog(std::string(kItems) +
                 "<folder name=\"My Neighbourhood\" displayname=\"My Neighbourhood\" publicurl=\"\" size=\"0\""
                 " time=\"0\" live=\"false\" accesstype=\"1\" sharedtome=\"false\"/>");
    MakeView();
    // Folders sort first and by name, so My Neighbourhood comes third, after Alpha and Docs.
    ASSERT_EQ("My Neighbourhood", Names()[2]);
    Select({2, 3});
    CDialogDriver driver;
    // Both commands return 1 and, with My Neighbourhood in the selection, show no dialog and put
    // no job into the interactive queue.
    EXPECT_EQ(1, SendMessageA(m_hwndView, WM_COMMAND, IDM_PUBLISH, 0));
    EXPECT_EQ(1, SendMessageA(m_hwndView, WM_COMMAND, IDM_MAKE_PRIVATE, 0));
    EXPECT_EQ(0u, driver.ShownCount());
    EXPECT_EQ(0, theApp.m_pInteractiveQueue->GetCount());
}

TEST_F(ViewListTest, LoggedOutCommandsAskForALogin)
{
    MakeView();
    Select({3});
    SetLoggedIn(false);
    CDialogDriver driver;
    // One box is expected for each of the four commands below, each answered OK.
    for (int i = 0; i < 4; ++i)
        driver.ExpectBox("Parcelane 0.7").Press(IDOK);
    for (UINT nId : {IDM_NEW_FOLDER, IDM_SHARE, IDM_PUBLISH, IDM_MAKE_PRIVATE})
        SendMessageA(m_hwndView, WM_COMMAND, nId, 0);
    // Delete and Paste say nothing.
    SendMessageA(m_hwndView, WM_COMMAND, IDM_DELETE, 0);
    SendMessageA(m_hwndView, WM_COMMAND, IDM_PASTE, 0);
    ASSERT_EQ(4u, driver.ShownCount());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ("Sorry you are not logged in", driver.Shown(i).text);
}

TEST(MenuMerge, SkipsALeadingSeparatorAndItemsWithoutText)
{
    // The source begins with a separator and holds a grayed item, a popup with one item and a
    // trailing separator.
    HMENU hSource = CreatePopupMenu();
    AppendMenuA(hSource, MF_SEPARATOR, 0, NULL);
    AppendMenuA(hSource, MF_STRING | MF_GRAYED, 11, "One");
    HMENU hSub = CreatePopupMenu();
    AppendMenuA(hSub, MF_STRING, 12, "Inner");
    AppendMenuA(hSource, MF_POPUP, (UINT_PTR)hSub, "Sub");
    AppendMenuA(hSource, MF_SEPARATOR, 0, NULL);

    HMENU hDest = CreatePopupMenu();
    AppendMenuA(hDest, MF_STRING, 1, "Last");
    // Merged at position 0, ahead of "Last". The leading separator is skipped, and the grayed
    // item, the popup and the trailing separator follow in order, giving four items in all.
    EXPECT_EQ(1, MergeMenu(hDest, hSource, 0));
    ASSERT_EQ(4, GetMenuItemCount(hDest));
    EXPECT_EQ(11u, GetMenuItemID(hDest, 0));
    EXPECT_TRUE(GetMenuState(hDest, 0, MF_BYPOSITION) & MF_GRAYED);
    HMENU hCopy = GetSubMenu(hDest, 1);
    // The popup in the result is a new menu holding the same items, not the source's own submenu.
    ASSERT_TRUE(hCopy != NULL && hCopy != hSub);
    EXPECT_EQ(12u, GetMenuItemID(hCopy, 0));
    EXPECT_TRUE(GetMenuState(hDest, 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(1u, GetMenuItemID(hDest, 3));
    // FindMenuItemPos gives the position of a command ID, or -1 when no item has it.
    EXPECT_EQ(3, FindMenuItemPos(hDest, 1));
    EXPECT_EQ(-1, FindMenuItemPos(hDest, 99));
    // Without a destination menu, MergeMenu returns 0.
    EXPECT_EQ(0, MergeMenu(NULL, hSource, 0));
    DestroyMenu(hDest);
    DestroyMenu(hSource);
}

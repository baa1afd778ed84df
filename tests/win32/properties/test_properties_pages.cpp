// The Properties window and its General pages, from cached files and a
// catalogue fixture; the texts the pages show.
#include "PropertiesTest.h"

#include "CFilePropertiesDlg.h"
#include "CFolderGeneralPage.h"
#include "CItemIdManager.h"
#include "CPageGeneral.h"
#include "CPageShare.h"
#include "CPageVersion.h"
#include "PropertiesResource.h"
#include "PropertyTexts.h"

#include <string>

namespace
{
// Builds the time from local calendar fields and converts it to UTC, because a FILETIME is kept in
// UTC. The formatters turn it back into local time, so the expected texts can be written in local
// time.
FILETIME LocalFileTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    FILETIME local, utc;
    SystemTimeToFileTime(&st, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

// An item ID of the namespace, one item; the caller frees it.
LPITEMIDLIST MakeItem(NSFItemKind kind, const char* name, LONG time = 0)
{
    // The time is the item's own time. The Modified test passes 0 to get an item without one,
    // which then shows the cache copy's write time instead.
    CItemIdManager ids;
    return ids.Create(kind, name, name, 0, time, FALSE, FALSE, FALSE, 0);
}

// Catalogue sizes drive the folder page. docs directly holds c.txt (5 bytes) and the folder 2007,
// so it shows 1 file, 1 folder and 5 bytes. 2007 holds a.txt (1000) and b.txt (2000) plus sub, so
// it shows 2 files, 1 folder and 3000/1024 = 2.9296, cut to 2.92 KB. plain has an empty publicurl
// and shows no link.
const char kFixture[] = "<parcelane><folders>"
                        "<folder name=\"docs\" publicurl=\"http://files.test/pub/docs\">"
                        "<folder name=\"2007\" publicurl=\"http://files.test/pub/docs/2007\">"
                        "<file name=\"a.txt\" size=\"1000\"/><file name=\"b.txt\" size=\"2000\"/><folder name=\"sub\"/>"
                        "</folder>"
                        "<file name=\"c.txt\" size=\"5\"/>"
                        "</folder>"
                        "<folder name=\"plain\" publicurl=\"\"/>"
                        "</folders></parcelane>";
} // namespace

// Below 1024 the size is given in bytes; above that it is given in KB or MB with three significant
// digits. For example, 1536/1024 = 1.50 KB and 20480/1024 = 20.0 KB. 1048575/1024 = 1023.999,
// which is shown as 1,024 KB. 123456789/1048576 = 117.7, which is shown as 118 MB.
TEST(PropertyTexts, FileSizes)
{
    struct Case
    {
        ULONGLONG bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes (0 bytes)"},
        {512, "512 bytes (512 bytes)"},
        {1023, "1,023 bytes (1,023 bytes)"},
        {1024, "1.00 KB (1,024 bytes)"},
        {1536, "1.50 KB (1,536 bytes)"},
        {20480, "20.0 KB (20,480 bytes)"},
        {1048575, "1,024 KB (1,048,575 bytes)"},
        {1048576, "1.00 MB (1,048,576 bytes)"},
        // Megabytes are cut at two decimals before they are shown.
        {1048576 + 10485, "1.00 MB (1,059,061 bytes)"},
        {123456789, "118 MB (123,456,789 bytes)"},
        // Sizes beyond 4 GB are shown whole.
        {5ULL * 1024 * 1024 * 1024, "5,120 MB (5,368,709,120 bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, std::string(FormatFileSizeText(c.bytes))) << c.bytes;
}

TEST(PropertyTexts, ShortenedLinks)
{
    // The cut positions below depend on this exact length, so the length is asserted before
    // anything else.
    std::string sixty = "http://files.test/public/0123456789abcdefghijklmnopqrstuvwxy";
    ASSERT_EQ(60u, sixty.size());
    // Above 40 characters the text keeps its first 26 and last 14 characters around "...". At 60
    // characters that leaves 26 + 3 + 14 = 43; at 41 characters it keeps the text from index 27
    // on. Text of 40 characters or fewer is returned unchanged.
    EXPECT_EQ(sixty.substr(0, 26) + "..." + sixty.substr(46), std::string(ShortenLinkText(sixty.c_str())));
    std::string forty = sixty.substr(0, 40);
    EXPECT_EQ(forty, std::string(ShortenLinkText(forty.c_str())));
    std::string fortyOne = sixty.substr(0, 41);
    EXPECT_EQ(fortyOne.substr(0, 26) + "..." + fortyOne.substr(27), std::string(ShortenLinkText(fortyOne.c_str())));
    EXPECT_EQ(".", std::string(ShortenLinkText(".")));
}

TEST(PropertyTexts, FileTimes)
{
    // The reference "now" is Monday, 5 March 2007, 15:00. The same date reads "Today", 4 March
    // reads "Yesterday", and older dates read as their weekday name. Midnight is written as
    // 12:00:00 AM.
    SYSTEMTIME now = {};
    now.wYear = 2007;
    now.wMonth = 3;
    now.wDay = 5;
    now.wDayOfWeek = 1;
    now.wHour = 15;
    struct Case
    {
        FILETIME time;
        const char* text;
    } cases[] = {
        {LocalFileTime(2007, 3, 5, 9, 5, 3), "Today, March 05, 2007, 9:05:03 AM"},
        {LocalFileTime(2007, 3, 5, 0, 0, 0), "Today, March 05, 2007, 12:00:00 AM"},
        {LocalFileTime(2007, 3, 4, 23, 30, 0), "Yesterday, March 04, 2007, 11:30:00 PM"},
        {LocalFileTime(2007, 3, 2, 12, 0, 59), "Friday, March 02, 2007, 12:00:59 PM"},
        {LocalFileTime(2006, 12, 31, 22, 10, 0), "Sunday, December 31, 2006, 10:10:00 PM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, std::string(FormatFileTimeText(c.time, &now)));
    FILETIME zero = {0, 0};
    // A zero FILETIME yields empty text; the page shows this same empty text when a file has no
    // times.
    EXPECT_EQ("", std::string(FormatFileTimeText(zero, &now)));
}

// The cache root is replaced by "Parcelane" and the file name is dropped. The root is matched
// without regard to case ("c:\CACHE"), and a root with or without its trailing backslash gives the
// same location.
TEST(PropertyTexts, Locations)
{
    struct Case
    {
        const char* path;
        const char* location;
    } cases[] = {
        {"C:\\cache\\docs\\2007\\report.doc", "Parcelane\\docs\\2007"},
        {"C:\\cache\\docs\\docs.txt", "Parcelane\\docs"},
        {"C:\\cache\\top.txt", "Parcelane"},
        {"c:\\CACHE\\Docs\\x.txt", "Parcelane\\Docs"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.location, std::string(CPageGeneral::MakeLocation(c.path, "C:\\cache"))) << c.path;
        EXPECT_EQ(c.location, std::string(CPageGeneral::MakeLocation(c.path, "C:\\cache\\"))) << c.path;
    }
}

TEST_F(PropertiesTest, FileGeneralPageShowsTheCachedFile)
{
    ASSERT_TRUE(m_dir.WriteFile("docs/2007/report.txt", std::string(1536, 'x')));
    std::string path = Cache("docs\\2007\\report.txt");

    // Constructing the dialog opens its window at once, so m_hWnd can be checked on the next line.
    // The second argument is the published folder's URL; the page adds the file name to it (see
    // the URL check below). The last argument is FALSE for a file and TRUE for a folder.
    CFilePropertiesDlg* dlg = new CFilePropertiesDlg(path.c_str(), "http://files.test/pub/k1", NULL, NULL, NULL, FALSE);
    ASSERT_TRUE(dlg->m_hWnd != NULL);
    HWND hwnd = dlg->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(hwnd));
    char title[128] = "";
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ("report.txt Properties", title);
    // General and Sharing: a text file has no version information.
    EXPECT_EQ(2, dlg->m_sheet.GetPageCount());
    ASSERT_TRUE(dlg->m_pPageGeneral && dlg->m_pPageGeneral->m_hWnd);
    HWND page = dlg->m_pPageGeneral->m_hWnd;

    EXPECT_EQ("report.txt", TextOf(page, IDC_GENERAL_NAME));
    EXPECT_TRUE(VisibleOf(page, IDC_GENERAL_NAME));
    EXPECT_FALSE(VisibleOf(page, IDC_GENERAL_NAME_FLAT));
    EXPECT_EQ("Parcelane\\docs\\2007", TextOf(page, IDC_GENERAL_LOCATION));
    EXPECT_EQ("1.50 KB (1,536 bytes)", TextOf(page, IDC_GENERAL_SIZE));
    // The expected size on disk is rounded up the same way, to the cluster size of the cache's
    // volume. This keeps the check independent of the disk the test runs on.
    ULONGLONG onDisk = RoundUpToClusters(1536, CPageGeneral::GetClusterSize(path.c_str()));
    EXPECT_EQ(std::string(FormatFileSizeText(onDisk)), TextOf(page, IDC_GENERAL_SIZE_ON_DISK));
    // All three times begin with "Today, " because the file was written moments before.
    EXPECT_EQ(0u, TextOf(page, IDC_GENERAL_MODIFIED).find("Today, ")) << TextOf(page, IDC_GENERAL_MODIFIED);
    EXPECT_EQ(0u, TextOf(page, IDC_GENERAL_CREATED).find("Today, "));
    EXPECT_EQ(0u, TextOf(page, IDC_GENERAL_ACCESSED).find("Today, "));
    EXPECT_FALSE(TextOf(page, IDC_GENERAL_TYPE).empty());
    // Without version information: "Opens with:" instead of "Description:".
    EXPECT_TRUE(VisibleOf(page, IDC_GENERAL_OPENS_WITH_LABEL));
    EXPECT_FALSE(VisibleOf(page, IDC_GENERAL_DESCRIPTION_LABEL));

    // The public URL names the file below the published folder.
    EXPECT_TRUE(VisibleOf(page, IDC_PUBLIC_URL));
    EXPECT_FALSE(VisibleOf(page, IDC_GENERAL_NO_URL));
    EXPECT_EQ("http://files.test/pub/k1/report.txt", TextOf(page, IDC_PUBLIC_URL));
    EXPECT_EQ("http://files.test/pub/k1/report.txt", std::string(dlg->m_pPageGeneral->m_linkUrl.GetTarget()));
    Screenshot("properties-file-general");

    // OK closes the sheet and destroys its window.
    SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

// Files of 4 GiB and more: the whole size, never its low 32 bits.
TEST_F(PropertiesTest, FileGeneralPageShowsLargeSizesWhole)
{
    struct Case
    {
        const char* name;
        ULONGLONG size;
        const char* text;
    } cases[] = {
        {"five.iso", 5368709120ULL, "5,120 MB (5,368,709,120 bytes)"},
        {"three.iso", 3221225472ULL, "3,072 MB (3,221,225,472 bytes)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sparse: the size without the disk space.
        std::string path = Cache(c.name);
        HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
        LARGE_INTEGER end;
        end.QuadPart = (LONGLONG)c.size;
        // Moving the pointer past the end and calling SetEndOfFile extends the file to the full
        // size without writing its bytes.
        ASSERT_TRUE(SetFilePointerEx(hFile, end, NULL, FILE_BEGIN) && SetEndOfFile(hFile));
        CloseHandle(hFile);

        CFilePropertiesDlg* dlg = new CFilePropertiesDlg(path.c_str(), NULL, NULL, NULL, NULL, FALSE);
        ASSERT_TRUE(dlg->m_hWnd != NULL);
        HWND hwnd = dlg->m_hWnd;
        EXPECT_EQ(c.text, TextOf(dlg->m_pPageGeneral->m_hWnd, IDC_GENERAL_SIZE));
        SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
        // Each case deletes its file, so the temporary folder does not keep gigabytes between
        // cases.
        DeleteFileA(path.c_str());
    }
}

// Modified is the time the catalogue holds for the item, as the folder's
// list shows it; an item without one shows the cache copy's write time.
TEST_F(PropertiesTest, FileGeneralPageShowsTheCataloguesTimeOfTheItem)
{
    ASSERT_TRUE(m_dir.WriteFile("report.txt", "x"));
    std::string path = Cache("report.txt");
    FILETIME written = LocalFileTime(2007, 3, 5, 9, 5, 3);
    HANDLE hFile = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                               OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    ASSERT_TRUE(SetFileTime(hFile, NULL, NULL, &written));
    CloseHandle(hFile);

    const LONG kListed = 1700000016; // a time with its seconds
    // Unix seconds become FILETIME ticks by adding 11644473600 seconds (from 1601 to 1970) and
    // multiplying by 10^7 hundred-nanosecond units. That gives 13344473616 × 10^7 =
    // 133444736160000000 ticks.
    ULONGLONG ticks = ((ULONGLONG)kListed + 11644473600ULL) * 10000000ULL;
    // The 64-bit tick count is split into the low and high DWORDs of a FILETIME.
    FILETIME listed = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    struct Case
    {
        LONG itemTime;
        FILETIME shown;
    } cases[] = {{kListed, listed}, {0, written}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.itemTime);
        LPITEMIDLIST pidl = MakeItem(NSF_ITEM_FILE, "report.txt", c.itemTime);
        CFilePropertiesDlg* dlg = new CFilePropertiesDlg(path.c_str(), NULL, NULL, NULL, pidl, FALSE);
        // The ID is freed as soon as the dialog is built, and the checks below run after the free.
        CItemIdManager().Free(pidl);
        ASSERT_TRUE(dlg->m_hWnd != NULL);
        HWND hwnd = dlg->m_hWnd;
        // The expected text comes from the same formatter, so this check tests which time is
        // shown, not how it is written.
        EXPECT_EQ(std::string(FormatFileTimeText(c.shown)), TextOf(dlg->m_pPageGeneral->m_hWnd, IDC_GENERAL_MODIFIED));
        SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
    }
}

TEST_F(PropertiesTest, FileWithVersionInformationKeepsTheVersionPage)
{
    // A module with a version resource, built beside the test program.
    std::string fixture = ProgramFolder() + "VersionFixtureFull.dll";
    std::string path = Cache("packer.dll");
    ASSERT_TRUE(CopyFileA(fixture.c_str(), path.c_str(), FALSE)) << fixture;

    CFilePropertiesDlg* dlg = new CFilePropertiesDlg(path.c_str(), NULL, NULL, NULL, NULL, FALSE);
    ASSERT_TRUE(dlg->m_hWnd != NULL);
    // A file with version information gets three pages, in this order: General, Version, Sharing.
    ASSERT_EQ(3, dlg->m_sheet.GetPageCount());
    EXPECT_EQ((CPropertyPage*)dlg->m_pPageGeneral, dlg->m_sheet.GetPage(0));
    EXPECT_EQ((CPropertyPage*)dlg->m_pPageVersion, dlg->m_sheet.GetPage(1));
    EXPECT_EQ((CPropertyPage*)dlg->m_pPageShare, dlg->m_sheet.GetPage(2));
    HWND page = dlg->m_pPageGeneral->m_hWnd;
    EXPECT_TRUE(VisibleOf(page, IDC_GENERAL_DESCRIPTION_LABEL));
    EXPECT_FALSE(VisibleOf(page, IDC_GENERAL_OPENS_WITH_LABEL));
    EXPECT_EQ("Version fixture", TextOf(page, IDC_GENERAL_DESCRIPTION));

    // The Version page reads the same file when it is shown.
    dlg->m_sheet.SetActivePage(1);
    Pump();
    ASSERT_TRUE(dlg->m_pPageVersion->m_hWnd != NULL);
    // The Version page was given the same full path as the dialog.
    EXPECT_EQ(path, std::string(dlg->m_pPageVersion->m_strPath));
    SendMessageA(dlg->m_hWnd, WM_COMMAND, IDOK, 0);
}

TEST_F(PropertiesTest, FileGeneralPageWithoutUrlOrFile)
{
    // Neither a public URL nor a cached copy: "N/A", zero sizes, no times.
    std::string path = Cache("gone.txt");
    // gone.txt is never written, so the page has neither a file nor a URL to read.
    CFilePropertiesDlg* dlg = new CFilePropertiesDlg(path.c_str(), NULL, NULL, NULL, NULL, FALSE);
    ASSERT_TRUE(dlg->m_hWnd != NULL);
    HWND page = dlg->m_pPageGeneral->m_hWnd;
    EXPECT_TRUE(VisibleOf(page, IDC_GENERAL_NO_URL));
    EXPECT_FALSE(VisibleOf(page, IDC_PUBLIC_URL));
    EXPECT_EQ("N/A", TextOf(page, IDC_GENERAL_NO_URL));
    // With no URL the link target is ".", the shortest text ShortenLinkText passes through
    // unchanged.
    EXPECT_EQ(".", std::string(dlg->m_pPageGeneral->m_linkUrl.GetTarget()));
    EXPECT_EQ("0 bytes (0 bytes)", TextOf(page, IDC_GENERAL_SIZE));
    EXPECT_EQ("0 bytes (0 bytes)", TextOf(page, IDC_GENERAL_SIZE_ON_DISK));
    EXPECT_EQ("", TextOf(page, IDC_GENERAL_CREATED));
    EXPECT_EQ("", TextOf(page, IDC_GENERAL_MODIFIED));
    EXPECT_EQ("", TextOf(page, IDC_GENERAL_ACCESSED));
    // The location comes from the path alone, so it is shown even though the file is missing.
    EXPECT_EQ("Parcelane", TextOf(page, IDC_GENERAL_LOCATION));
}

TEST_F(PropertiesTest, LongPublicUrlIsShortened)
{
    ASSERT_TRUE(m_dir.WriteFile("n.txt", "n"));
    // 54 characters + "/n.txt": 60.
    std::string url = "http://files.test/public/0123456789abcdefghijklmnopqrs";
    ASSERT_EQ(54u, url.size());
    std::string full = url + "/n.txt";
    CFilePropertiesDlg* dlg = new CFilePropertiesDlg(Cache("n.txt").c_str(), url.c_str(), NULL, NULL, NULL, FALSE);
    ASSERT_TRUE(dlg->m_hWnd != NULL);
    HWND page = dlg->m_pPageGeneral->m_hWnd;
    // The shown text is cut like the 60-character case in ShortenedLinks, while the link still
    // targets the whole URL.
    EXPECT_EQ(full.substr(0, 26) + "..." + full.substr(46), TextOf(page, IDC_PUBLIC_URL));
    EXPECT_EQ(full, std::string(dlg->m_pPageGeneral->m_linkUrl.GetTarget()));
}

TEST_F(PropertiesTest, OneWindowPerTitle)
{
    ASSERT_TRUE(m_dir.WriteFile("a/x.txt", "1") && m_dir.WriteFile("b/x.txt", "2") && m_dir.WriteFile("b/y.txt", "3"));
    CFilePropertiesDlg* first = new CFilePropertiesDlg(Cache("a\\x.txt").c_str(), NULL, NULL, NULL, NULL, FALSE);
    ASSERT_TRUE(first->m_hWnd != NULL);
    HWND hwnd = first->m_hWnd;

    // Same name and extension in another folder: the first window comes forward.
    CFilePropertiesDlg* second = new CFilePropertiesDlg(Cache("b\\x.txt").c_str(), NULL, NULL, NULL, NULL, FALSE);
    // Both paths give the title "x.txt Properties", so the second dialog opens no window of its
    // own.
    EXPECT_TRUE(second->m_hWnd == NULL);
    Pump(); // the first window disposes of the second request
    EXPECT_EQ(1, CountPropertiesWindows());
    EXPECT_EQ(hwnd, CFilePropertiesDlg::FindPropertiesWindow("x.txt Properties"));
    // The first window still shows its own file.
    EXPECT_EQ("Parcelane\\a", TextOf(first->m_pPageGeneral->m_hWnd, IDC_GENERAL_LOCATION));

    // Another title opens its own window, and a closed one can open again.
    new CFilePropertiesDlg(Cache("b\\y.txt").c_str(), NULL, NULL, NULL, NULL, FALSE);
    EXPECT_EQ(2, CountPropertiesWindows());
    // Cancel closes only the first window; the y.txt window stays open.
    SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(1, CountPropertiesWindows());
    CFilePropertiesDlg* again = new CFilePropertiesDlg(Cache("b\\x.txt").c_str(), NULL, NULL, NULL, NULL, FALSE);
    // Once the first window is closed its title is free again, so the same file now gets a window.
    EXPECT_TRUE(again->m_hWnd != NULL);
    EXPECT_EQ(2, CountPropertiesWindows());
}

TEST_F(PropertiesTest, FolderPageInTheWindow)
{
    WriteCatalog(kFixture);
    ASSERT_TRUE(m_dir.WriteFile("docs/2007/a.txt", "a"));
    LPITEMIDLIST docs = MakeItem(NSF_ITEM_FOLDER, "docs");
    // TRUE asks for a folder. The sheet then holds the folder General page in place of the file
    // page, plus one more page.
    CFilePropertiesDlg* dlg = new CFilePropertiesDlg(Cache("docs").c_str(), NULL, NULL, NULL, docs, TRUE);
    FreeItemId(docs);
    ASSERT_TRUE(dlg->m_hWnd != NULL);
    EXPECT_TRUE(dlg->m_pPageGeneral == NULL);
    ASSERT_TRUE(dlg->m_pFolderGeneralPage && dlg->m_pFolderGeneralPage->m_hWnd);
    EXPECT_EQ(2, dlg->m_sheet.GetPageCount());
    HWND page = dlg->m_pFolderGeneralPage->m_hWnd;
    EXPECT_EQ("docs", TextOf(page, IDC_FOLDER_NAME));
    // The shell's folder icon, the page's own.
    EXPECT_TRUE(dlg->m_pFolderGeneralPage->m_hFolderIcon != NULL);
    EXPECT_EQ((LRESULT)dlg->m_pFolderGeneralPage->m_hFolderIcon,
              SendDlgItemMessageA(page, IDC_FOLDER_ICON, STM_GETICON, 0, 0));
    // A top-level folder shows an empty location, whereas a file at the root shows "Parcelane".
    EXPECT_EQ("", TextOf(page, IDC_FOLDER_LOCATION));
    EXPECT_EQ("File Folder", TextOf(page, IDC_FOLDER_TYPE));
    EXPECT_EQ("Contains", TextOf(page, IDC_FOLDER_SIZE_LABEL));
    // The counts and the 5 bytes come from docs's direct catalogue children: c.txt and 2007. The
    // cached docs/2007/a.txt and the sizes inside 2007 are not added.
    EXPECT_EQ("1 File(s), 1 Folder(s)", TextOf(page, IDC_FOLDER_SIZE));
    EXPECT_EQ("5 bytes", TextOf(page, IDC_FOLDER_SIZE_ON_DISK));
    EXPECT_TRUE(VisibleOf(page, IDC_PUBLIC_URL));
    EXPECT_FALSE(VisibleOf(page, IDC_FOLDER_NO_URL));
    EXPECT_EQ("http://files.test/pub/docs", TextOf(page, IDC_PUBLIC_URL));
    // No modification time in the item: the field keeps its template text.
    EXPECT_EQ("", TextOf(page, IDC_FOLDER_MODIFIED));
    Screenshot("properties-folder-general");
}

TEST_F(PropertiesTest, FolderPageTwoLevelsDownOnItsOwn)
{
    WriteCatalog(kFixture);
    ASSERT_TRUE(m_dir.WriteFile("docs/2007/a.txt", "a"));
    CItemIdManager ids;
    LPITEMIDLIST docs = MakeItem(NSF_ITEM_FOLDER, "docs");
    // This item is given a time, so unlike docs above, its Modified field is not empty.
    LPITEMIDLIST year = MakeItem(NSF_ITEM_FOLDER, "2007", 1173085503);
    LPITEMIDLIST both = ids.Concat(docs, year);

    struct Case
    {
        const char* what;
        LPCITEMIDLIST folder;
        LPCITEMIDLIST item;
    } cases[] = {
        {"item of its parent", docs, year},
        {"background of the folder itself", both, NULL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CFolderGeneralPage page;
        ASSERT_EQ(S_OK, page.SetItemIds(NULL, c.folder, c.item));
        // The driver presses Cancel when the dialog appears and records the controls it sees,
        // which are read after DoModal returns.
        CDialogDriver driver;
        driver.ExpectDialog(IDD_FOLDER_GENERAL).Press(IDCANCEL);
        EXPECT_EQ(IDCANCEL, page.DoModal());
        ASSERT_TRUE(driver.WaitDone(5000));
        CDialogDriver::Snapshot shown = driver.Shown(0).rounds.at(0);
        EXPECT_TRUE(shown.IsEnabled(IDC_FOLDER_NAME));
        EXPECT_EQ("2007", shown.TextOf(IDC_FOLDER_NAME));
        EXPECT_EQ("docs", shown.TextOf(IDC_FOLDER_LOCATION));
        EXPECT_EQ("2 File(s), 1 Folder(s)", shown.TextOf(IDC_FOLDER_SIZE));
        EXPECT_EQ("Contains", shown.TextOf(IDC_FOLDER_SIZE_LABEL));
        // The size is 1000 + 2000 = 3000 bytes from the catalogue, and 3000/1024 = 2.9296, cut to
        // 2.92 KB.
        EXPECT_EQ("2.92 KB", shown.TextOf(IDC_FOLDER_SIZE_ON_DISK));
        EXPECT_EQ("http://files.test/pub/docs/2007", shown.TextOf(IDC_PUBLIC_URL));
        EXPECT_TRUE(shown.IsVisible(IDC_PUBLIC_URL));
        EXPECT_FALSE(shown.IsVisible(IDC_FOLDER_NO_URL));
        EXPECT_FALSE(shown.TextOf(IDC_FOLDER_MODIFIED).empty());
    }
    // The IDs are freed only after the loop, because the cases point at them.
    FreeItemId(docs);
    FreeItemId(year);
    FreeItemId(both);
}

TEST_F(PropertiesTest, FolderPageWithoutUrlOrItem)
{
    WriteCatalog(kFixture);
    ASSERT_TRUE(m_dir.WriteFile("plain/z.txt", "z"));
    LPITEMIDLIST plain = MakeItem(NSF_ITEM_FOLDER, "plain");
    CFolderGeneralPage page;
    ASSERT_EQ(S_OK, page.SetItemIds(NULL, plain, NULL));
    FreeItemId(plain);
    CDialogDriver driver;
    driver.ExpectDialog(IDD_FOLDER_GENERAL).Press(IDOK);
    EXPECT_EQ(IDOK, page.DoModal());
    ASSERT_TRUE(driver.WaitDone(5000));
    CDialogDriver::Snapshot shown = driver.Shown(0).rounds.at(0);
    EXPECT_EQ("plain", shown.TextOf(IDC_FOLDER_NAME));
    EXPECT_TRUE(shown.IsVisible(IDC_FOLDER_NO_URL));
    EXPECT_FALSE(shown.IsVisible(IDC_PUBLIC_URL));
    // The catalogue lists no children under plain, so the page shows none even though the cache
    // holds plain/z.txt.
    EXPECT_EQ("0 File(s), 0 Folder(s)", shown.TextOf(IDC_FOLDER_SIZE));

    // The namespace root has no item to describe.
    CFolderGeneralPage root;
    // NULL for both the folder and the item names the namespace root, which is refused with
    // E_INVALIDARG by both setters.
    EXPECT_EQ(E_INVALIDARG, root.SetItemIds(NULL, NULL, NULL));
    EXPECT_EQ(E_INVALIDARG, root.SetItem(NULL, NULL));
}

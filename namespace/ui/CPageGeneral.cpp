/*
 * Fills a General property page for a local file: its type icon, name, type, description or
 * opening program, location under the cache, sizes and times. FillFromFile and ShowPublicUrl store
 * their argument first and return when the page has no window, so calling them earlier only
 * records the value. ShowCatalogTime replaces the modified time with a catalog time. The page owns
 * the two icons it takes, destroying each one on replacement and in the destructor.
 */
#include "CPageGeneral.h"

#include "CFileVersionInfo.h"
#include "CNSFApp.h"
#include "CPathParts.h"
#include "PropertyTexts.h"
#include "PublicAddress.h"

#include <shellapi.h>

IMPLEMENT_DYNCREATE(CPageGeneral, CPropertyPage)

BEGIN_MESSAGE_MAP(CPageGeneral, CPropertyPage)
END_MESSAGE_MAP()

namespace
{
// This is the link's target until ShowPublicUrl sets a real address.
const char kNoTarget[] = ".";
const int kOpenCommandSize = 520;

BOOL IsWindows95Family()
{
    // GetVersion sets its top bit on the Windows 95 family.
    return (GetVersion() & 0x80000000) != 0;
}

CString NameWithExtension(LPCSTR pszPath)
{
    CString strDrive, strDirectory, strName, strExtension;
    CPathParts::SplitText(pszPath, strDrive, strDirectory, strName, strExtension);
    return strName + strExtension;
}

// The program of a command line: a quoted program ends at its closing quote.
CString ProgramOfCommand(const CString& strCommand)
{
    // For example, "C:\App\x.exe" %1 gives C:\App\x.exe. An unquoted command is returned whole,
    // and a missing closing quote keeps everything after the opening quote.
    if (strCommand.IsEmpty() || strCommand[0] != '"')
        return strCommand;
    int nClose = strCommand.Find('"', 1);
    if (nClose < 0)
        return strCommand.Mid(1);
    return strCommand.Mid(1, nClose - 1);
}

// The file size, 0 when the file cannot be opened for reading.
ULONGLONG ReadFileSize(LPCSTR pszPath)
{
    // The share flags let the size be read while another process has the file open for writing.
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size;
    ULONGLONG nSize = GetFileSizeEx(hFile, &size) ? (ULONGLONG)size.QuadPart : 0;
    CloseHandle(hFile);
    return nSize;
}
} // namespace

CPageGeneral::CPageGeneral()
    : CPropertyPage(IDD_PAGE_GENERAL)
    , m_hTypeIcon(NULL)
    , m_hAppIcon(NULL)
{
    // SetStateColors is called on the class, not on one link, so the colors apply to all
    // CHyperLink controls.
    CHyperLink::SetStateColors(0xFF0000, 0x808000, 0x800080, (COLORREF)-1);
    m_linkUrl.SetTarget(kNoTarget);
}

CPageGeneral::~CPageGeneral()
{
    if (m_hTypeIcon)
        DestroyIcon(m_hTypeIcon);
    if (m_hAppIcon)
        DestroyIcon(m_hAppIcon);
}

void CPageGeneral::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GENERAL_TYPE_ICON, m_iconType);
    DDX_Control(pDX, IDC_GENERAL_APP_ICON, m_iconApp);
    DDX_Control(pDX, IDC_PUBLIC_URL, m_linkUrl);
}

void CPageGeneral::SetItemText(int nID, LPCSTR pszText, BOOL bShow)
{
    CWnd* pItem = GetDlgItem(nID);
    if (!pItem)
        return;
    pItem->SetWindowText(pszText);
    if (bShow)
        pItem->ShowWindow(SW_SHOW);
}

void CPageGeneral::FillFromFile(LPCSTR pszPath, BOOL bHasVersion)
{
    // The path is kept even without a window, so ShowPublicUrl can still build its address from
    // it.
    m_strPath = pszPath ? pszPath : "";
    if (!m_hWnd)
        return;
    CString strName = NameWithExtension(m_strPath);

    SHFILEINFOA sfi;
    memset(&sfi, 0, sizeof sfi);
    // SHGFI_USEFILEATTRIBUTES works from the name alone, so the icon matches the file type even
    // when the file cannot be read.
    if (SHGetFileInfoA(strName, FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES) &&
        sfi.hIcon)
    {
        if (m_hTypeIcon)
            DestroyIcon(m_hTypeIcon);
        m_hTypeIcon = sfi.hIcon;
        m_iconType.SetIcon(m_hTypeIcon);
    }

    SetItemText(IsWindows95Family() ? IDC_GENERAL_NAME_FLAT : IDC_GENERAL_NAME, strName);

    memset(&sfi, 0, sizeof sfi);
    SHGetFileInfoA(m_strPath, 0, &sfi, sizeof sfi, SHGFI_TYPENAME);
    SetItemText(IDC_GENERAL_TYPE, sfi.szTypeName, FALSE);

    if (bHasVersion)
    {
        GetDlgItem(IDC_GENERAL_DESCRIPTION_LABEL)->ShowWindow(SW_SHOW);
        CFileVersionInfo info(m_strPath);
        // When there is no version description, the file name without its extension is shown
        // instead.
        CString strDescription = info.Load() ? info.GetDescription() : CString();
        if (strDescription.IsEmpty())
        {
            CString strDrive, strDirectory, strExtension;
            CPathParts::SplitText(m_strPath, strDrive, strDirectory, strDescription, strExtension);
        }
        SetItemText(IDC_GENERAL_DESCRIPTION, strDescription);
    }
    else
    {
        ShowOpensWith(m_strPath);
    }

    SetItemText(IDC_GENERAL_LOCATION, MakeLocation(m_strPath, NSFGetApp() ? NSFGetApp()->GetCacheRoot() : CString()),
                FALSE);

    ULONGLONG nSize = ReadFileSize(m_strPath);
    SetItemText(IDC_GENERAL_SIZE, FormatFileSizeText(nSize), FALSE);
    // Size on disk rounds the size up to the drive's cluster size.
    SetItemText(IDC_GENERAL_SIZE_ON_DISK, FormatFileSizeText(RoundUpToClusters(nSize, GetClusterSize(m_strPath))),
                FALSE);

    WIN32_FILE_ATTRIBUTE_DATA data;
    CString strCreated, strModified, strAccessed;
    if (GetFileAttributesExA(m_strPath, GetFileExInfoStandard, &data))
    {
        strCreated = FormatFileTimeText(data.ftCreationTime);
        strModified = FormatFileTimeText(data.ftLastWriteTime);
        strAccessed = FormatFileTimeText(data.ftLastAccessTime);
    }
    SetItemText(IDC_GENERAL_CREATED, strCreated, FALSE);
    SetItemText(IDC_GENERAL_MODIFIED, strModified, FALSE);
    SetItemText(IDC_GENERAL_ACCESSED, strAccessed, FALSE);
}

void CPageGeneral::ShowCatalogTime(LONG nTime)
{
    if (nTime == 0)
        return;
    ULARGE_INTEGER u;
    // This converts seconds since 1970 into the 100-nanosecond units since 1601 that FILETIME
    // uses. For example, nTime 86400 gives (86400 + 11644473600) × 10000000. The DWORD cast reads
    // negative values as large unsigned ones.
    u.QuadPart = ((ULONGLONG)(DWORD)nTime + 11644473600ULL) * 10000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    SetItemText(IDC_GENERAL_MODIFIED, FormatFileTimeText(ft), FALSE);
}

void CPageGeneral::ShowOpensWith(LPCSTR pszPath)
{
    GetDlgItem(IDC_GENERAL_OPENS_WITH_LABEL)->ShowWindow(SW_SHOW);

    CString strProgram;
    char szProgram[MAX_PATH] = "";
    HINSTANCE hResult = FindExecutableA(pszPath, NULL, szProgram);
    // FindExecutableA reports success with a value above 32. Otherwise the open command for the
    // extension is read from the registry.
    if ((INT_PTR)hResult > 32 && szProgram[0])
        strProgram = szProgram;
    else
    {
        CString strDrive, strDirectory, strName, strExtension;
        CPathParts::SplitText(pszPath, strDrive, strDirectory, strName, strExtension);
        strProgram = ReadOpenCommand(strExtension);
    }
    if (strProgram.IsEmpty())
    {
        SetItemText(IDC_GENERAL_DESCRIPTION, "Unknown application");
        return;
    }
    // Only the program path is kept for the icon and the name, dropping a quoted program's
    // arguments.
    strProgram = ProgramOfCommand(strProgram);

    HICON hSmall = NULL;
    if (ExtractIconExA(strProgram, 0, NULL, &hSmall, 1) > 0 && hSmall)
    {
        if (m_hAppIcon)
            DestroyIcon(m_hAppIcon);
        m_hAppIcon = hSmall;
        m_iconApp.SetIcon(m_hAppIcon);
        m_iconApp.ShowWindow(SW_SHOW);
    }
    CString strDrive, strDirectory, strName, strExtension;
    CPathParts::SplitText(strProgram, strDrive, strDirectory, strName, strExtension);
    SetItemText(IDC_GENERAL_APP_NAME, strName);
}

void CPageGeneral::ShowPublicUrl(LPCSTR pszUrl)
{
    m_strUrl = pszUrl ? pszUrl : "";
    if (!m_hWnd)
        return;
    CWnd* pNoUrl = GetDlgItem(IDC_GENERAL_NO_URL);
    if (m_strUrl.IsEmpty())
    {
        if (pNoUrl)
            pNoUrl->ShowWindow(SW_SHOW);
        m_linkUrl.ShowWindow(SW_HIDE);
        return;
    }
    m_strUrl = PublicFileAddress(m_strUrl, NameWithExtension(m_strPath));
    if (pNoUrl)
        pNoUrl->ShowWindow(SW_HIDE);
    m_linkUrl.ShowWindow(SW_SHOW);
    m_linkUrl.SetTarget(m_strUrl);
    m_linkUrl.SetLinkText(ShortenLinkText(m_strUrl));
}

CString CPageGeneral::MakeLocation(LPCSTR pszPath, LPCSTR pszCacheRoot)
{
    CString strPath(pszPath ? pszPath : "");
    CString strRoot(pszCacheRoot ? pszCacheRoot : "");
    // The root gets a trailing backslash so the prefix test matches whole folders. For example,
    // root C:\Cache and path C:\Cache\docs\a.txt give docs\a.txt, and the location becomes the
    // fixed label plus \docs.
    if (!strRoot.IsEmpty() && strRoot.Right(1) != "\\")
        strRoot += "\\";
    CString strRelative = strPath;
    if (!strRoot.IsEmpty() && strPath.GetLength() >= strRoot.GetLength() &&
        strPath.Left(strRoot.GetLength()).CompareNoCase(strRoot) == 0)
        strRelative = strPath.Mid(strRoot.GetLength());
    int nLast = strRelative.ReverseFind('\\');
    CString strLocation = "Parcelane";
    // When nLast is not above 0, a file sitting directly under the root keeps only the bare label.
    if (nLast > 0)
        strLocation += "\\" + strRelative.Left(nLast);
    return strLocation;
}

DWORD CPageGeneral::GetClusterSize(LPCSTR pszPath)
{
    CString strDrive, strDirectory, strName, strExtension;
    CPathParts::SplitText(pszPath, strDrive, strDirectory, strName, strExtension);
    if (strDrive.IsEmpty())
        return 0;
    CString strRoot = strDrive + "\\";
    if (IsWindows95Family())
    {
        ULARGE_INTEGER avail, total, free;
        if (!GetDiskFreeSpaceExA(strRoot, &avail, &total, &free))
            return 0;
        // On the Windows 95 family, the cluster size comes from fixed steps over the drive's total
        // size in MB. For example, 10000 MB gives 8192.
        ULONGLONG nMB = total.QuadPart / 1048576;
        if (nMB < 8191)
            return 4096;
        if (nMB <= 16382)
            return 8192;
        if (nMB < 32767)
            return 16384;
        return 32768;
    }
    DWORD dwSectorsPerCluster = 0, dwBytesPerSector = 0, dwFree = 0, dwTotal = 0;
    if (!GetDiskFreeSpaceA(strRoot, &dwSectorsPerCluster, &dwBytesPerSector, &dwFree, &dwTotal))
        return 0;
    // Otherwise the cluster size is sectors per cluster times bytes per sector, for example 8 ×
    // 512 = 4096.
    return dwSectorsPerCluster * dwBytesPerSector;
}

CString CPageGeneral::ReadOpenCommand(LPCSTR pszExtension)
{
    if (!pszExtension || !pszExtension[0])
        return "";
    char szClass[kOpenCommandSize] = "";
    // cb is one less than the buffer, and the final byte is forced to 0 after the command read, so
    // the result always ends properly.
    LONG cb = sizeof szClass - 1;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, pszExtension, szClass, &cb) != ERROR_SUCCESS || !szClass[0])
        return "";
    // The extension's default value names a class, and that class's shell\open\command value holds
    // the command line.
    CString strKey = CString(szClass) + "\\shell\\open\\command";
    char szCommand[kOpenCommandSize] = "";
    cb = sizeof szCommand - 1;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, strKey, szCommand, &cb) != ERROR_SUCCESS)
        return "";
    szCommand[sizeof szCommand - 1] = 0;
    return szCommand;
}

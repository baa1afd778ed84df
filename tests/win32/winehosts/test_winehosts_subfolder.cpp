// A subfolder as Wine's tree, its Location box and the file dialogs' Look in
// list see it through the shell: its own name, the shell's folder icon
// rather than a page (the folder's own too), an expander when it holds
// folders, folders alone when only folders are asked for, and its own item
// ID when asked for it.
#include "WineHostTest.h"

#include "ServiceControl.h"

#include <shlwapi.h>

namespace
{
const DWORD kSyncTimeoutMs = 30000;

class WineSubfolderTest : public WineHostTest
{
protected:
    // The names of the folder's children of a kind, in the folder's order;
    // the item of the name wanted as an absolute ID.
    std::vector<std::string> Children(IShellFolder* pFolder, LPCITEMIDLIST pidlFolder, SHCONTF flags,
                                      const std::string& wanted, LPITEMIDLIST* ppidlWanted)
    {
        std::vector<std::string> names;
        IEnumIDList* pEnum = NULL;
        if (FAILED(pFolder->EnumObjects(NULL, flags, &pEnum)) || !pEnum)
            return names;
        LPITEMIDLIST pidl = NULL;
        while (pEnum->Next(1, &pidl, NULL) == S_OK)
        {
            STRRET name;
            char text[MAX_PATH] = "";
            if (SUCCEEDED(pFolder->GetDisplayNameOf(pidl, SHGDN_NORMAL, &name)))
                StrRetToBufA(&name, pidl, text, sizeof text);
            names.push_back(text);
            if (ppidlWanted && names.back() == wanted && !*ppidlWanted)
                *ppidlWanted = ILCombine(pidlFolder, pidl);
            CoTaskMemFree(pidl);
        }
        pEnum->Release();
        return names;
    }
};
} // namespace

TEST_F(WineSubfolderTest, ASubfolderShowsItsOwnNameAndTheFolderIconAndCanBeExpanded)
{
    ASSERT_TRUE(
        ServiceControl::Seed("file=" + m_user + ":hello.txt:hello\nfile=" + m_user + ":Reports/Deep/d.txt:deep\n"));
    LPITEMIDLIST pidlFolder = FolderItemId();
    ASSERT_NE((LPITEMIDLIST)NULL, pidlFolder) << "My Computer lists the folder";
    IShellFolder* pDesktop = NULL;
    ASSERT_EQ(S_OK, SHGetDesktopFolder(&pDesktop));
    IShellFolder* pRoot = NULL;
    ASSERT_EQ(S_OK, pDesktop->BindToObject(pidlFolder, NULL, IID_IShellFolder, (void**)&pRoot));

    // The first enumeration logs in; the login's synchronisation fills the
    // catalogue.
    std::vector<std::string> folders;
    LPITEMIDLIST pidlReports = NULL;
    EXPECT_TRUE(PumpUntil(
        [&] {
            folders = Children(pRoot, pidlFolder, SHCONTF_FOLDERS, "", NULL);
            return folders.size() == 2;
        },
        kSyncTimeoutMs));
    folders = Children(pRoot, pidlFolder, SHCONTF_FOLDERS, "Reports", &pidlReports);
    EXPECT_EQ((std::vector<std::string>{"Reports", "My Neighbourhood"}), folders) << "folders alone, by name";
    ASSERT_NE((LPITEMIDLIST)NULL, pidlReports);

    SHFILEINFOA directory = {};
    SHGetFileInfoA("folder", FILE_ATTRIBUTE_DIRECTORY, &directory, sizeof directory,
                   SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX);
    SHFILEINFOA info = {};
    const DWORD dwTree = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_BROWSABLE;
    info.dwAttributes = dwTree;
    EXPECT_NE(0u, SHGetFileInfoA((LPCSTR)pidlReports, 0, &info, sizeof info,
                                 SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_ATTRIBUTES |
                                     SHGFI_ATTR_SPECIFIED));
    EXPECT_STREQ("Reports", info.szDisplayName);
    EXPECT_EQ(directory.iIcon, info.iIcon) << "the shell's folder icon, not a page";
    // The folder itself, as My Computer lists it (the tree and the Location
    // box): the same icon of the same module, from its registration (named
    // without the module's folder, it takes a place of its own in the
    // shell's image list).
    SHFILEINFOA directoryIcon = {}, rootIcon = {};
    SHGetFileInfoA("folder", FILE_ATTRIBUTE_DIRECTORY, &directoryIcon, sizeof directoryIcon,
                   SHGFI_USEFILEATTRIBUTES | SHGFI_ICONLOCATION);
    EXPECT_NE(0u, SHGetFileInfoA((LPCSTR)pidlFolder, 0, &rootIcon, sizeof rootIcon, SHGFI_PIDL | SHGFI_ICONLOCATION));
    EXPECT_STRCASEEQ(PathFindFileNameA(directoryIcon.szDisplayName), PathFindFileNameA(rootIcon.szDisplayName));
    EXPECT_EQ(directoryIcon.iIcon, rootIcon.iIcon) << "the folder's own icon";
    EXPECT_EQ(dwTree, info.dwAttributes & dwTree) << "a folder with a folder in it has an expander";

    PWSTR pszEditing = NULL;
    ASSERT_EQ(S_OK, SHGetNameFromIDList(pidlReports, SIGDN_DESKTOPABSOLUTEEDITING, &pszEditing));
    char editing[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, pszEditing, -1, editing, sizeof editing, NULL, NULL);
    CoTaskMemFree(pszEditing);
    EXPECT_STREQ("Reports", editing) << "the Location box's name";

    IShellFolder* pReports = NULL;
    ASSERT_EQ(S_OK, pDesktop->BindToObject(pidlReports, NULL, IID_IShellFolder, (void**)&pReports));
    EXPECT_EQ(std::vector<std::string>{"Deep"}, Children(pReports, pidlReports, SHCONTF_FOLDERS, "", NULL));
    IPersistFolder2* pPersist = NULL;
    ASSERT_EQ(S_OK, pReports->QueryInterface(IID_IPersistFolder2, (void**)&pPersist));
    LPITEMIDLIST pidlCurrent = NULL;
    ASSERT_EQ(S_OK, pPersist->GetCurFolder(&pidlCurrent));
    ASSERT_EQ(ILGetSize(pidlReports), ILGetSize(pidlCurrent));
    EXPECT_EQ(0, memcmp(pidlReports, pidlCurrent, ILGetSize(pidlReports))) << "the folder names itself";
    CoTaskMemFree(pidlCurrent);
    pPersist->Release();
    pReports->Release();
    pRoot->Release();
    pDesktop->Release();
    CoTaskMemFree(pidlReports);
    CoTaskMemFree(pidlFolder);
}

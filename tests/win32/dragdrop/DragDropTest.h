// Fixture of the drag-and-drop tests: the module started as a load starts it
// (clipboard formats, OLE), a temporary cache root with its catalogue, a
// folder object, and a recorder in place of the folder's operations.
#pragma once

#include "TestDataObject.h"
#include "WinTest.h"

#include "CDragDropFolder.h"
#include "CItemIdManager.h"
#include "CNSFApp.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

class CNSFShellFolder;

// The folder's operations as the tests see them: each folder's item ID and
// cookie are the test's, drops and deletions are recorded, messages to the
// view go out as the folder sends them.
class CRecordingFolder : public CDragDropFolder
{
public:
    struct Drop
    {
        DWORD dwEffect;
        std::string target; // the target's path, names joined by "\"
        IDataObject* pData;
    };

    LPCITEMIDLIST GetItemId(CNSFShellFolder* pFolder) override;
    DWORD GetCookie(CNSFShellFolder* pFolder) override;
    HRESULT DropData(CNSFShellFolder* pFolder, IDataObject* pData, DWORD dwEffect, LPCITEMIDLIST pidlTarget) override;
    HRESULT DeleteItems(CNSFShellFolder* pFolder, LPCITEMIDLIST* apidl, UINT cidl, const CSeenDeletion::Seen* pSeen,
                        CStringArray& arrKept) override;

    std::map<CNSFShellFolder*, LPCITEMIDLIST> m_itemIds;
    std::map<CNSFShellFolder*, DWORD> m_cookies;
    std::vector<Drop> m_drops;
    std::vector<std::vector<std::string>> m_deletes; // the names of each call
    // Whether the clipboard still held the object when DeleteItems ran.
    std::vector<bool> m_deletedWhileOnClipboard;
    IDataObject* m_pWatchedClipboardObject = nullptr;
};

// A window of the view's class ("ParcelaneViewClass") with a report list:
// it hands out the list for WM_NSF_GETLISTVIEW and records WM_COMMAND ids.
class CFakeViewWindow
{
public:
    explicit CFakeViewWindow(const char* pszClass = "ParcelaneViewClass");
    ~CFakeViewWindow();

    HWND Window() const { return m_hwnd; }
    HWND List() const { return m_hwndList; }
    // Adds an item whose lParam is pidl (the window frees it); its index.
    int AddItem(LPITEMIDLIST pidl, const char* pszText);
    // The screen point at the middle of an item's label.
    POINTL ItemPoint(int nItem) const;
    POINTL EmptyPoint() const;
    bool IsHighlighted(int nItem) const;
    std::vector<WPARAM> m_commands;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd = NULL;
    HWND m_hwndList = NULL;
    std::vector<LPITEMIDLIST> m_pidls;
};

class DragDropTest : public ::testing::Test
{
public:
    // The list's names joined by "\"; "<null>" for NULL.
    static std::string PathOf(LPCITEMIDLIST pidl);

protected:
    void SetUp() override;
    void TearDown() override;

    // A new one-item list (the test frees it, or hands it on).
    static LPITEMIDLIST Item(NSFItemKind nKind, const char* pszName);
    // A folder's item ID from the root: one folder item per name.
    static LPITEMIDLIST FolderPath(const std::vector<const char*>& names);

    void WriteCatalog(const std::string& folders);
    // A file below the cache root, with its folders.
    void MakeFile(const std::string& relative, const std::string& content);
    void MakeFolder(const std::string& relative);
    std::string Cache(const std::string& relative) const { return m_dir.Win(relative); }

    CNSFApp& app = *NSFGetApp();
    CTempDir m_dir;
    CNSFShellFolder* m_pFolder = nullptr; // one reference, the test's
    CRecordingFolder m_calls;
    CDragDropFolder* m_pOldCalls = nullptr;
    CItemIdManager m_ids;
    std::vector<LPITEMIDLIST> m_owned; // freed at TearDown
};

// The memory of a global medium as bytes.
std::string BlockBytes(HGLOBAL hBlock);

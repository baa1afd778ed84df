// The registered module (Parcelane.dll.so beside the program) hosted by the
// shell's own components, against the local service: each test logs in as a
// user of its own, whose cache lies beside the module and starts empty.
#pragma once

#include "WinTest.h"

#include <shlobj.h>

#include <string>
#include <vector>

class WineHostTest : public ParcelaneRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder's absolute item ID as the shell makes it: My Computer's item
    // followed by the folder's. NULL (a failure) when My Computer lacks it.
    LPITEMIDLIST FolderItemId();

    // The cache path of a relative path ("Docs\\a.txt"), Windows form.
    std::string CachePath(const std::string& relative) const;

    std::string m_user;

private:
    void RemoveCache() const;
    HMODULE m_hModule = NULL;
};

// The first window of a class below a window, at any depth; NULL for none.
HWND FindDescendant(HWND hwndParent, const char* className);
// The item texts of a list control, in order.
std::vector<std::string> ListNames(HWND hwndList);
// Whether the list holds an item with that text; selects and focuses it.
bool SelectListItem(HWND hwndList, const std::string& name);

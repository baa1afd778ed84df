// Reads and drives a list control as a user would see it: rows of column
// texts, the selection, the view mode.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

class CHostListView
{
public:
    explicit CHostListView(HWND hwndList)
        : m_hwnd(hwndList)
    {
    }

    HWND GetHwnd() const { return m_hwnd; }
    bool IsWindow() const { return m_hwnd && ::IsWindow(m_hwnd); }

    int GetCount() const;
    int GetColumnCount() const;
    std::vector<std::string> GetColumnTitles() const;
    std::string GetText(int item, int subItem = 0) const;
    // Every column's text of one item (at least column 0).
    std::vector<std::string> GetRow(int item) const;
    // The items' texts in column 0, in list order.
    std::vector<std::string> GetNames() const;
    LPARAM GetParam(int item) const;
    int GetImage(int item) const;
    UINT GetState(int item, UINT mask) const;
    // The item whose column-0 text is name, or -1.
    int Find(const std::string& name) const;

    std::vector<int> GetSelection() const;
    // Selects the item (all others cleared when exclusive) and focuses it.
    bool Select(int item, bool exclusive = true) const;
    bool SelectByName(const std::string& name, bool exclusive = true) const;
    void ClearSelection() const;

    // LVS_ICON, LVS_SMALLICON, LVS_LIST or LVS_REPORT.
    DWORD GetViewStyle() const;

private:
    HWND m_hwnd;
};

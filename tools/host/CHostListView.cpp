/*
 * Wraps a list-view window handle and reads it through list-view and header messages: item and
 * column counts, cell texts, item data, images, states and the selected items. It also selects and
 * deselects items. Most queries return 0, -1 or empty text when the handle is null or no longer
 * names a window, so a wrapper can outlive its list. The row, name and lookup helpers are built on
 * GetCount and GetText, so each costs one message per cell.
 */
#include "CHostListView.h"

int CHostListView::GetCount() const
{
    if (!IsWindow())
        return 0;
    return static_cast<int>(SendMessageA(m_hwnd, LVM_GETITEMCOUNT, 0, 0));
}

int CHostListView::GetColumnCount() const
{
    if (!IsWindow())
        return 0;
    // The column count comes from the list's header control; if the list reports no header, the
    // count is 0.
    HWND hwndHeader = reinterpret_cast<HWND>(SendMessageA(m_hwnd, LVM_GETHEADER, 0, 0));
    if (!hwndHeader)
        return 0;
    return static_cast<int>(SendMessageA(hwndHeader, HDM_GETITEMCOUNT, 0, 0));
}

std::vector<std::string> CHostListView::GetColumnTitles() const
{
    std::vector<std::string> titles;
    const int count = GetColumnCount();
    for (int i = 0; i < count; ++i)
    {
        // A title longer than 259 characters comes back cut to this buffer.
        char text[260] = "";
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = sizeof(text);
        SendMessageA(m_hwnd, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        titles.push_back(text);
    }
    return titles;
}

std::string CHostListView::GetText(int item, int subItem) const
{
    if (!IsWindow())
        return std::string();
    // A cell's text is read into a fixed 1024-byte buffer, so longer texts are truncated, and a
    // failed message leaves the text empty.
    char text[1024] = "";
    LVITEMA lvi = {};
    lvi.iSubItem = subItem;
    lvi.pszText = text;
    lvi.cchTextMax = sizeof(text);
    SendMessageA(m_hwnd, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lvi));
    return text;
}

std::vector<std::string> CHostListView::GetRow(int item) const
{
    std::vector<std::string> row;
    int columns = GetColumnCount();
    // A list without a header still has column 0, so a row always holds at least one entry; a dead
    // window gives one empty string.
    if (columns < 1)
        columns = 1;
    for (int i = 0; i < columns; ++i)
        row.push_back(GetText(item, i));
    return row;
}

std::vector<std::string> CHostListView::GetNames() const
{
    std::vector<std::string> names;
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        names.push_back(GetText(i, 0));
    return names;
}

LPARAM CHostListView::GetParam(int item) const
{
    LVITEMA lvi = {};
    lvi.mask = LVIF_PARAM;
    lvi.iItem = item;
    // An index outside the list makes LVM_GETITEM fail. That case and a dead window both give 0,
    // which a caller cannot tell apart from an item whose data is 0.
    if (!IsWindow() || !SendMessageA(m_hwnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lvi)))
        return 0;
    return lvi.lParam;
}

int CHostListView::GetImage(int item) const
{
    LVITEMA lvi = {};
    lvi.mask = LVIF_IMAGE;
    lvi.iItem = item;
    if (!IsWindow() || !SendMessageA(m_hwnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lvi)))
        return -1;
    return lvi.iImage;
}

UINT CHostListView::GetState(int item, UINT mask) const
{
    if (!IsWindow())
        return 0;
    // Only the bits in mask are reported; for example, LVIS_SELECTED tests one item's selection.
    return static_cast<UINT>(SendMessageA(m_hwnd, LVM_GETITEMSTATE, item, mask));
}

int CHostListView::Find(const std::string& name) const
{
    const int count = GetCount();
    // This is a linear, exact and case-sensitive comparison of column-0 text, so with duplicate
    // names the first match wins.
    for (int i = 0; i < count; ++i)
        if (GetText(i, 0) == name)
            return i;
    return -1;
}

std::vector<int> CHostListView::GetSelection() const
{
    std::vector<int> selection;
    if (!IsWindow())
        return selection;
    // Starting at -1 makes LVM_GETNEXTITEM search from the first item. Each found index becomes
    // the start of the next search, until the message returns -1.
    int item = -1;
    for (;;)
    {
        item = static_cast<int>(SendMessageA(m_hwnd, LVM_GETNEXTITEM, item, LVNI_SELECTED));
        if (item < 0)
            break;
        selection.push_back(item);
    }
    return selection;
}

void CHostListView::ClearSelection() const
{
    if (!IsWindow())
        return;
    LVITEMA lvi = {};
    lvi.stateMask = LVIS_SELECTED;
    lvi.state = 0;
    // An index of -1 applies the state to every item, so one message deselects the whole list.
    SendMessageA(m_hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lvi));
}

bool CHostListView::Select(int item, bool exclusive) const
{
    // The range check here means that SelectByName's -1 for an unknown name returns false without
    // touching the selection.
    if (!IsWindow() || item < 0 || item >= GetCount())
        return false;
    if (exclusive)
        ClearSelection();
    LVITEMA lvi = {};
    lvi.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    lvi.state = LVIS_SELECTED | LVIS_FOCUSED;
    return SendMessageA(m_hwnd, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&lvi)) != 0;
}

bool CHostListView::SelectByName(const std::string& name, bool exclusive) const
{
    return Select(Find(name), exclusive);
}

DWORD CHostListView::GetViewStyle() const
{
    if (!IsWindow())
        return 0;
    // LVS_TYPEMASK keeps only the view-mode bits of the window style.
    return static_cast<DWORD>(GetWindowLongA(m_hwnd, GWL_STYLE)) & LVS_TYPEMASK;
}

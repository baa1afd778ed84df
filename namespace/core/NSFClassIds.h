// Class ids of the module's five creatable classes.
#pragma once

#include <windows.h>

// {5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}
extern const CLSID CLSID_NSFShellFolder;
// {9AE7D328-3BBF-471A-9439-ADDA0F16390F}
extern const CLSID CLSID_NSFShellView;
// {3B3256E4-49DF-11D3-8229-0080AE509060}
extern const CLSID CLSID_RootPropSheetExt;
// {8AB81E72-CB2F-11D3-8D3B-AC2F34F1FA4D}
extern const CLSID CLSID_RootContextMenu;
// {9C2A9971-EB61-48BB-9E1C-37D1793228C5}, also ShellInterface's interface id
extern const CLSID CLSID_ShellInterface;

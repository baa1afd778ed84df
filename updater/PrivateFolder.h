// The update work folder is the user's alone: no one else may plant or
// change files between their check and their installation.
#pragma once

#include <windows.h>

// Gives the folder a protected access list that grants the current user
// alone full access, inherited by everything made in it. FALSE when the
// folder is a link or the list cannot be set.
BOOL MakeFolderPrivate(LPCSTR pszFolder);

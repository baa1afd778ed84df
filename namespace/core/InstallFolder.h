// The installation folder: where the module is registered (the folder of
// the shell folder class's InProcServer32 path). One process-wide text.
#pragma once

#include "afx.h"

// S_OK after storing the folder; E_FAIL when the registry value cannot be
// read (the stored folder stays as it was).
HRESULT GetInstallDirFromRegistry();

// The stored folder, without a trailing "\"; "" until found.
CString GetInstallDir();

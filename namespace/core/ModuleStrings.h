// Texts of the module's string table, and the one text the job bodies, the
// folder's operations and the view's commands all show without a session.
#pragma once

#include "afx.h"

// String nId of the module's resources; "" when it has none.
CString LoadModuleString(UINT nId);

// "Sorry you are not logged in".
extern const char kNotLoggedInText[];

// Readers of the update answer "updater.xml". Each makes its own DOM
// document and initialises COM on the calling thread for its own duration;
// a failing DOM call makes it answer FALSE.
#pragma once

#include "afx.h"

#include "CRegistryEntry.h"
#include "CUpdateComponent.h"

// The text of "/response/application/version", untrimmed; FALSE when there
// is none (also for an answer that is not well-formed XML).
BOOL ParseVersion(LPCSTR pszAnswer, CString& strVersion);
// The "component" children of every "/response/application/changeset/components",
// in document order, with url, comments and type trimmed.
BOOL ParseComponents(LPCSTR pszAnswer, CUpdateComponentList& components);
// The attributes hkey, path, key, value and signature of every
// "/response/application/registry/entry", in document order.
BOOL ParseRegistryEntries(LPCSTR pszAnswer, CRegistryEntryList& entries);

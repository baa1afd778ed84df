// The catalogue file "Parcelane.xml" in the cache root: how an item's path
// becomes the selection of its element, and the pause before every save.
//
//   <parcelane>
//     <folders> folder and file elements, nested as deep as the storage
//     <jobs> the saved upload jobs (written by the upload queue)
//
// Items are addressed by their catalogue-relative path: the cache path
// without "<cache root>\", components separated by "\".
#pragma once

#include "afx.h"

#include <string>

// The name of the catalogue file in the cache root.
#define NSF_CATALOG_FILE_NAME "Parcelane.xml"

// The text as an XPath string literal that matches exactly that text:
// "text" when it holds no double quote, 'text' when it holds no apostrophe,
// else concat() of pieces of both kinds.
CString XPathLiteral(LPCSTR pszText);

// "/parcelane/folders", then one "/folder[@name=...]" step for each
// component of the folder path (trimmed, empty components kept out by the
// tokenizer), then, when the name is not empty, a "/folder" or "/file" step
// for the name itself, untrimmed.
CString BuildCatalogXPath(LPCSTR pszFolderPath, BOOL bFolder, LPCSTR pszName);

// The cache path with every "<cache root>\" removed, split at its last "\"
// into the folder's relative path and the item's name (no "\": empty folder
// path, the whole text is the name).
void SplitCatalogPath(LPCSTR pszCachePath, const CString& strCacheRoot, CString& strFolderPath, CString& strName);

// Every catalogue save waits this long first (100 ms unless changed);
// the path is not used.
void PauseBeforeSave(LPCSTR pszCatalogPath);
// Changes the pause (tests, the benchmark); returns the previous one.
DWORD SetCatalogSavePause(DWORD dwMilliseconds);

// The catalogue file's bytes as they stand; FALSE when it cannot be read.
// Two reads under the catalogue lock that give the same bytes saw the same
// file, so what was loaded from the first stands for the second.
BOOL ReadCatalogBytes(LPCSTR pszCatalogPath, std::string& strBytes);

// The names a listing of a catalogue folder gives, in its order, for the
// tests that compare them whole.
#pragma once

#include "CatalogAccessors.h"

#include <string>
#include <vector>

inline std::vector<std::string> ListedCatalogNames(const char* pszFolder)
{
    CCatalogChildList children;
    ListCatalogFolder(pszFolder, children);
    std::vector<std::string> names;
    for (POSITION pos = children.GetHeadPosition(); pos;)
        names.push_back((LPCSTR)children.GetNext(pos)->strName);
    FreeCatalogChildren(children);
    return names;
}

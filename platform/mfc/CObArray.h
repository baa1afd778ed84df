// Array of framework object pointers; it owns none of them.
#pragma once

#include "CArray.h"

class CObArray : public CArray<CObject*, CObject*>
{
};

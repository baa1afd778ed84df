// Array of untyped pointers; it owns none of them.
#pragma once

#include "CArray.h"

class CPtrArray : public CArray<void*, void*>
{
};

// The framework's collection templates.
#pragma once

#include "afxcoll.h"
#include "CArray.h"
#include "CList.h"
#include "CTypedPtrArray.h"
#include "CTypedPtrList.h"

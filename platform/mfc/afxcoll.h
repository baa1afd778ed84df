// The framework's collection classes.
#pragma once

#include "AfxPosition.h"
#include "CObArray.h"
#include "CObList.h"
#include "CPtrArray.h"
#include "CPtrList.h"
#include "CStringArray.h"
#include "CStringList.h"

// The framework's synchronisation classes.
#pragma once

#include "afx.h"
#include "CCriticalSection.h"
#include "CEvent.h"
#include "CMutex.h"
#include "CSingleLock.h"
#include "CSyncObject.h"

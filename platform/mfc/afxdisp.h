// Automation support of the framework: only the start-up calls that
// modules make (AfxEnableControlContainer, AfxDllCanUnloadNow).
#pragma once

#include "afx.h"

// Property sheets and pages of our framework subset.
#pragma once

#include "afxwin.h"

#include "CPropertyPage.h"
#include "CPropertySheet.h"

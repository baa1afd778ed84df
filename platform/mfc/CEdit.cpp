/*
 * Registers CEdit's runtime class information, with CWnd as its base.
 */
#include "CEdit.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)

// Diagnostics of the framework: checks compile to nothing in our builds;
// VERIFY still evaluates its expression.
#pragma once

#include <windows.h>

inline void AfxTrace(const char*, ...) {}

#define TRACE 1 ? (void)0 : ::AfxTrace
#define TRACE0(f) TRACE(f)
#define TRACE1(f, a) TRACE(f, a)
#define TRACE2(f, a, b) TRACE(f, a, b)
#define TRACE3(f, a, b, c) TRACE(f, a, b, c)
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(p) ((void)0)

// _T() and the other text macros (8-bit text here).
#include <tchar.h>

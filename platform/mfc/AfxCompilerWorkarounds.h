// Where GCC, as wineg++ drives it, turns sound code into wrong code, and how
// the framework and the modules built on it keep clear of that. Nothing
// else in the tree spells these out again.
#pragma once

// Inside a function with the Win32 calling convention (CALLBACK, WINAPI:
// window and hook procedures, thread entry points) GCC keeps values in
// registers across the TLS helper call as if that helper followed the same
// convention, which it does not. A thread_local variable touched there, or
// a value read there around such a call, comes back wrong. So such
// functions read their per-thread state, and what a window procedure keeps
// in its window, only through an ordinary function that is never inlined
// into them.
#define AFX_NOINLINE __attribute__((noinline))

// This thread's T for Tag (any type, often an incomplete one declared for
// the purpose; one object per Tag): value-initialised on first use in a
// thread, destroyed as the thread ends. The only way to reach thread-local
// data, from any function.
template <class T, class Tag> AFX_NOINLINE T& AfxThreadLocal()
{
    static thread_local T value{};
    return value;
}

// Callers use GetSafeHwnd, GetSafeHandle and their kind on null pointers to
// mean "no object". The compiler may assume "this" is never null and fold
// the test away; passing the pointer through this barrier keeps the test.
template <class T> inline const T* AfxLaunder(const T* p)
{
    __asm__("" : "+r"(p));
    return p;
}

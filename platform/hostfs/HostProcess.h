// The host's process ids beneath Windows ones. Under Wine every Windows
// process is a host process, and the client library, which is host code,
// knows only the host id: a name that both must make or read carries that
// one. Elsewhere the host id is the Windows id.
#pragma once

#include <windows.h>

// This process's host id.
unsigned long GetHostProcessId();

// Whether a host process of that id runs now (this one included). A process
// that cannot be asked counts as running.
BOOL IsHostProcessLive(unsigned long nProcessId);

// Whether a Windows process of that id runs now (this one included). A
// process that cannot be asked counts as running.
BOOL IsWindowsProcessLive(unsigned long nProcessId);

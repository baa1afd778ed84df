// Shared between the start-up test programs and the modules they start:
// the host passes the address of its record through the environment.
#pragma once

#include <windows.h>

#define START_COUNTERS_VARIABLE "MFC_START_COUNTERS"

struct StartCounters
{
    LONG nInit;
    LONG nExit;
    BOOL bFailInit;
    BOOL bAppIsCurrent;
    HINSTANCE hInstance;
    HINSTANCE hResource;
    char szAppName[64];
    char szExeName[64];
};

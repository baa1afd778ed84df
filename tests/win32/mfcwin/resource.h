// Resource ids of the framework's window-layer tests.
#pragma once

// A plain Win32 dialog for the driver's own tests.
#define IDD_DRIVER 100
#define IDC_DRIVER_EDIT 1001
#define IDC_DRIVER_CHECK 1002
#define IDC_DRIVER_ASK 1003

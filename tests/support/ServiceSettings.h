// The module's settings for the local service beside the test program: for
// programs that link both the settings (TestRegistry.h) and the service's
// environment (ServiceControl.h, wintestservice).
#pragma once

#include "ServiceControl.h"
#include "TestRegistry.h"

// "Server Name", "Port" and "Api Key" of the service.
inline void WriteServiceSettings()
{
    WriteSetting("Server Name", ServiceControl::Host());
    WriteSetting("Port", ServiceControl::Port());
    WriteSetting("Api Key", ServiceControl::ApiKey());
}

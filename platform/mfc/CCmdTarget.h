// Base of everything that receives commands and window messages
// (threads, the application object, windows). Message-map routing lives here.
#pragma once

#include "CObject.h"

class CCmdTarget : public CObject
{
public:
    CCmdTarget() {}
    virtual ~CCmdTarget() {}
};

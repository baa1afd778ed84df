#ifndef PARCCLIENT_PARCCLIENT_H
#define PARCCLIENT_PARCCLIENT_H

// Everything a caller of the client library needs.
#include "CResourceNode.h"
#include "CResponse.h"
#include "CUserNode.h"
#include "CUserProperties.h"
#include "IServerConnection.h"
#include "PL_RES_TYPE.h"
#include "PL_ResultCode.h"
#include "ProgressSink.h"

#endif

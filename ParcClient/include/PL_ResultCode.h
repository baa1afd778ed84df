#ifndef PARCCLIENT_PL_RESULTCODE_H
#define PARCCLIENT_PL_RESULTCODE_H

#include <stdint.h>

// Outcome of a service operation. 0 or greater is success; any value besides
// the named ones is the server's own return code, passed through unchanged.
enum PL_ResultCode : int32_t
{
    PL_SUCCESS = 200,
    PL_AUTHENTICATION_FAILED = -1,
    PL_RESOURCE_NOT_FOUND = -14,
    PL_GENERAL_FAILURE = -111
};

#endif

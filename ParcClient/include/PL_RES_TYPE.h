#ifndef PARCCLIENT_PL_RES_TYPE_H
#define PARCCLIENT_PL_RES_TYPE_H

#include <stdint.h>

// Kind of a server item.
enum PL_RES_TYPE : int32_t
{
    PL_RES_FILE = 1,
    PL_RES_DIRECTORY = 2
};

#endif

// Opaque iteration position of the framework's lists; NULL ends a walk.
#pragma once

struct AfxPositionTag;
typedef AfxPositionTag* POSITION;

#define BEFORE_START_POSITION ((POSITION)-1L)

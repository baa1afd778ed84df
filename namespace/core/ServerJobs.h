// The job bodies that change things on the server besides uploading. The
// bodies of the queue-A jobs (publish, share, move, remove sharing, make
// private) are declared in JobBodies.h beside the others that RunJob calls;
// this adds the folder creation that the upload job uses.
#pragma once

#include "JobBodies.h"

// Creates the folder (a cache path, no trailing "\") on the server, in the
// cache and in the catalogue: 1 when it exists in all three afterwards, 0
// after a reported failure.
int CreateServerFolder(LPCSTR pszCachePath);

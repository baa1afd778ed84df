// What the synchronisation's walks decide for one listed file, and what a
// folder listed again after a failed download says of it.
#pragma once

// CompareWithServer's answers (its int result carries these values, which
// callers and tests compare against), and the pass's own for a file both
// sides changed.
enum SyncDecision
{
    kUnreadable = -2, // the cache copy is there but cannot be read
    kUpload = -1,     // the cache copy changed: the user's newer copy
    kInStep = 0,
    kDownload = 1,
    kBothChanged = 2 // the server copy and the cache copy both changed
};

// What the listed folder, listed again after a download of one of its files
// failed at the server or on the way, says of that file.
enum RelistAnswer
{
    RELIST_GONE,   // removed from the server meanwhile
    RELIST_LISTED, // still there: the failure was that file's alone
    RELIST_FAILED  // the listing failed too: the server's failure (response)
};

// The kinds of job, and the queue each goes to: queue A (interactive, run
// while a job progress dialog waits) or queue B (uploads and
// synchronisations, whose uploads are saved in the catalogue).
#pragma once

enum JobType
{
    JOB_RENAME = 0,          // A: the shell folder renames an item
    JOB_NEW_FOLDER = 1,      // A: the shell folder creates a folder
    JOB_DELETE = 2,          // A: the shell folder deletes items
    JOB_UPLOAD = 5,          // B: files into the cache and onto the server
    JOB_UPLOAD_PUBLISH = 6,  // B: upload, then publish what was uploaded
    JOB_SYNC_ALL = 9,        // B: the whole catalogue from the server
    JOB_SYNC_FOLDER = 10,    // B: one folder from the server
    JOB_PUBLISH = 11,        // A
    JOB_SHARE = 12,          // A
    JOB_MOVE = 13,           // A: move between folders of the namespace
    JOB_REMOVE_SHARING = 14, // A
    JOB_PRIVATIZE = 15       // A: make private
};
// 3, 4, 7, 8 and anything above 15 are not used: such a job is removed
// without effect.

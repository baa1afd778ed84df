// The job bodies that RunJob calls now live in files of their own:
// UploadJob.cpp (types 5 and 6), ServerJobs.cpp (types 11 to 15) and
// CNSFAppSync.cpp (types 9 and 10). Nothing is left here.
#include "JobBodies.h"

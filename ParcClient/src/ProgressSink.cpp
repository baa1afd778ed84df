/*
 * Gives the progress sink's destructor a body; it does nothing.
 */
#include "ProgressSink.h"

ProgressSink::~ProgressSink() {}

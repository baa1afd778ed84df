// Runs a blocking step (a network call) on a short worker thread while the
// calling thread keeps drawing its windows.
#pragma once

#include <functional>

// Returns when the step has ended. Meanwhile the calling thread handles only
// paint messages and messages sent to it, never input, so no user command
// runs in between; a thread without windows simply waits.
void RunWhilePainting(const std::function<void()>& step);

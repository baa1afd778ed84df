// Handling the test thread's messages while a test waits: the code under test
// posts and sends to windows of this thread, and its windows paint and run
// their timers only while someone handles the queue.
#pragma once

#include <windows.h>

#include <functional>

// Handles the messages waiting for this thread.
void Pump();

// Handles this thread's messages until the condition holds (checked after
// each round) or the time is up; true when it held.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000);

// Handles this thread's messages for a while, so that windows paint and
// timers fire.
void PumpFor(DWORD ms);

#pragma once
#include <csignal>
#include <functional>

// The servers stop on SIGTERM or SIGINT. One thread takes them with sigwait,
// so every other thread runs undisturbed: make this before any other thread,
// which then inherits the mask. SIGPIPE is ignored, so a client that hangs
// up makes a write fail instead of ending the server.
class StopSignals
{
public:
    StopSignals();
    // Calls stop on a thread of its own when the first stop signal comes.
    void onStop(std::function<void()> stop) const;

private:
    sigset_t m_signals;
};

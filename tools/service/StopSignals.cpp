/*
 * Blocks SIGTERM and SIGINT in the creating thread and ignores SIGPIPE; onStop starts a detached
 * thread that sigwaits for either and then calls stop once.
 */
#include "StopSignals.h"

#include <pthread.h>
#include <thread>

StopSignals::StopSignals()
{
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGTERM);
    sigaddset(&m_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void StopSignals::onStop(std::function<void()> stop) const
{
    std::thread([signals = m_signals, stop] {
        int signalNumber = 0;
        sigwait(&signals, &signalNumber);
        stop();
    }).detach();
}

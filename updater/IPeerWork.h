// Work whose calls wait on a peer, run by a CPeerCallThread: the work and
// the handles it holds belong to that thread, which deletes it there.
#pragma once

class IPeerWork
{
public:
    // Closes whatever the work holds; runs on the work's thread.
    virtual ~IPeerWork() {}
    // One call, numbered by the work's owner; its results stay in the work.
    virtual void Run(int nCall) = 0;
};

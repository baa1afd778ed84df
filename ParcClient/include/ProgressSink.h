#ifndef PARCCLIENT_PROGRESSSINK_H
#define PARCCLIENT_PROGRESSSINK_H

// Transfer progress callback a caller may hand to the upload and download
// operations. OnProgress runs on the transferring thread, many times per
// transfer, with the larger of the bytes sent and received so far; it must
// return quickly and cannot stop the transfer. The library never deletes it.
class ProgressSink
{
public:
    virtual ~ProgressSink();
    virtual void OnProgress(long bytesDone) = 0;
};

#endif

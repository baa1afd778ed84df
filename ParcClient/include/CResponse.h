#ifndef PARCCLIENT_CRESPONSE_H
#define PARCCLIENT_CRESPONSE_H

#include "PL_ResultCode.h"

// The outcome of one service operation: result code, what failed (message)
// and the detail or produced value (information). Texts are owned copies;
// either may be null. A failure of this side (a local file that could not
// be opened, read or written) is flagged as such, so that a caller can tell
// it from a failure of the server or the network without reading a text;
// so is a reply this side refused to read (not XML, nested too deep): the
// server answered, but not in a form that can be trusted.
class CResponse
{
public:
    CResponse();
    CResponse(PL_ResultCode code, const char* message, const char* information);
    CResponse(const CResponse& other);
    CResponse& operator=(const CResponse& other);
    ~CResponse();

    PL_ResultCode GetResultCode() const;
    void SetResultCode(PL_ResultCode code);
    const char* GetResponseMessage() const;
    void SetResponseMessage(const char* message);
    const char* GetResponseInformation() const;
    void SetResponseInformation(const char* information);
    // False by default; copies carry it.
    bool IsLocalFailure() const;
    void SetLocalFailure(bool local);
    // False by default; copies carry it.
    bool IsUnreadableReply() const;
    void SetUnreadableReply(bool unreadable);

private:
    // Stands in for a text that could not be copied; never freed.
    static const char m_cstrOutOfMemory[];

    static void Store(const char*& field, const char* text);
    static void Release(const char*& field);

    PL_ResultCode m_code;
    const char* m_message;
    const char* m_information;
    // Last, so that the members before it keep their places.
    bool m_localFailure;
    bool m_unreadableReply;
};

#endif

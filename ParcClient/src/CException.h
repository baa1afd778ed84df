#ifndef PARCCLIENT_CEXCEPTION_H
#define PARCCLIENT_CEXCEPTION_H

#include "CResponse.h"

// A failure inside the library: the response to report and where it was
// raised. Every public operation catches it; it never leaves the library.
class CException
{
public:
    CException();
    CException(PL_ResultCode code, const char* message, const char* information, const char* sourceFile,
               const char* function, int line);
    CException(const CException& other);
    CException& operator=(const CException& other);

    PL_ResultCode GetResultCode() const;
    void SetResultCode(PL_ResultCode code);
    const char* GetResponseMessage() const;
    void SetResponseMessage(const char* message);
    const char* GetResponseInformation() const;
    void SetResponseInformation(const char* information);
    bool IsLocalFailure() const;
    void SetLocalFailure(bool local);

    const char* GetSourceFile() const;
    const char* GetFunction() const;
    int GetLine() const;
    CResponse GetResponse() const;

private:
    CResponse m_response;
    const char* m_sourceFile;
    const char* m_function;
    int m_line;
};

#endif

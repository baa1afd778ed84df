/*
 * Holds a library failure as a CResponse plus the place it was raised. The code, texts and
 * local-failure flag are read and set straight through the embedded response, so GetResponse hands
 * out a copy that carries all of them. The source-file and function pointers are stored as given,
 * so they must outlive the exception, as string literals do.
 */
#include "CException.h"

CException::CException()
    : m_sourceFile(nullptr)
    , m_function(nullptr)
    , m_line(0)
{
}

CException::CException(PL_ResultCode code, const char* message, const char* information, const char* sourceFile,
                       const char* function, int line)
    : m_response(code, message, information)
    , m_sourceFile(sourceFile)
    , m_function(function)
    , m_line(line)
{
}

// The location pointers are shared with other; only the response goes through CResponse's copy,
// which copies its texts.
CException::CException(const CException& other)
    : m_response(other.m_response)
    , m_sourceFile(other.m_sourceFile)
    , m_function(other.m_function)
    , m_line(other.m_line)
{
}

CException& CException::operator=(const CException& other)
{
    // Skips self-assignment, so the response is never assigned onto itself.
    if (this != &other)
    {
        m_response = other.m_response;
        m_sourceFile = other.m_sourceFile;
        m_function = other.m_function;
        m_line = other.m_line;
    }
    return *this;
}

PL_ResultCode CException::GetResultCode() const
{
    return m_response.GetResultCode();
}
void CException::SetResultCode(PL_ResultCode code)
{
    m_response.SetResultCode(code);
}
const char* CException::GetResponseMessage() const
{
    return m_response.GetResponseMessage();
}
void CException::SetResponseMessage(const char* message)
{
    m_response.SetResponseMessage(message);
}
const char* CException::GetResponseInformation() const
{
    return m_response.GetResponseInformation();
}
void CException::SetResponseInformation(const char* information)
{
    m_response.SetResponseInformation(information);
}
bool CException::IsLocalFailure() const
{
    return m_response.IsLocalFailure();
}
void CException::SetLocalFailure(bool local)
{
    m_response.SetLocalFailure(local);
}
const char* CException::GetSourceFile() const
{
    return m_sourceFile;
}
const char* CException::GetFunction() const
{
    return m_function;
}
int CException::GetLine() const
{
    return m_line;
}
CResponse CException::GetResponse() const
{
    return m_response;
}

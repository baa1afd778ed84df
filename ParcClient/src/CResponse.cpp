/*
 * Carries an operation's result code, message and information texts, plus two flags: whether the
 * failure was local and whether the reply could not be read. Each text is kept as a copy made
 * through Store and freed through Release. When CopyText cannot allocate, the field points at a
 * static out-of-memory text instead, which Release recognizes and never frees.
 */
#include "CResponse.h"

#include "TextCopy.h"

// Used as the stored text when CopyText fails; Release compares against this address so the static
// array is never freed.
const char CResponse::m_cstrOutOfMemory[] = "Insufficient memory to create message.";

CResponse::CResponse()
    : m_code(PL_SUCCESS)
    , m_message(nullptr)
    , m_information(nullptr)
    , m_localFailure(false)
    , m_unreadableReply(false)
{
}

CResponse::CResponse(PL_ResultCode code, const char* message, const char* information)
    : m_code(code)
    , m_message(nullptr)
    , m_information(nullptr)
    , m_localFailure(false)
    , m_unreadableReply(false)
{
    Store(m_message, message);
    Store(m_information, information);
}

CResponse::CResponse(const CResponse& other)
    : m_code(other.m_code)
    , m_message(nullptr)
    , m_information(nullptr)
    , m_localFailure(other.m_localFailure)
    , m_unreadableReply(other.m_unreadableReply)
{
    Store(m_message, other.m_message);
    Store(m_information, other.m_information);
}

// Texts pass through the setters and thus Store, so the old texts are released and fresh copies
// taken.
CResponse& CResponse::operator=(const CResponse& other)
{
    if (this != &other)
    {
        SetResultCode(other.m_code);
        SetResponseMessage(other.m_message);
        SetResponseInformation(other.m_information);
        m_localFailure = other.m_localFailure;
        m_unreadableReply = other.m_unreadableReply;
    }
    return *this;
}

CResponse::~CResponse()
{
    Release(m_message);
    Release(m_information);
}

PL_ResultCode CResponse::GetResultCode() const
{
    return m_code;
}
void CResponse::SetResultCode(PL_ResultCode code)
{
    m_code = code;
}
const char* CResponse::GetResponseMessage() const
{
    return m_message;
}
void CResponse::SetResponseMessage(const char* message)
{
    Store(m_message, message);
}
const char* CResponse::GetResponseInformation() const
{
    return m_information;
}
void CResponse::SetResponseInformation(const char* information)
{
    Store(m_information, information);
}

bool CResponse::IsLocalFailure() const
{
    return m_localFailure;
}
void CResponse::SetLocalFailure(bool local)
{
    m_localFailure = local;
}

bool CResponse::IsUnreadableReply() const
{
    return m_unreadableReply;
}
void CResponse::SetUnreadableReply(bool unreadable)
{
    m_unreadableReply = unreadable;
}

// A null text leaves the field null. Store(m_message, m_message) first copies the current message,
// then frees the old one and keeps the copy.
void CResponse::Store(const char*& field, const char* text)
{
    // Copy before freeing: text may be the field's own value.
    const char* copy = nullptr;
    if (text != nullptr)
    {
        copy = CopyText(text);
        if (copy == nullptr)
            copy = m_cstrOutOfMemory;
    }
    Release(field);
    field = copy;
}

void CResponse::Release(const char*& field)
{
    if (field != m_cstrOutOfMemory)
        FreeText(field);
    field = nullptr;
}

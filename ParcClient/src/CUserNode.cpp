/*
 * Holds one user's five texts, each an owned copy made by SetRecordText and released by FreeText
 * in the destructor. Every constructor starts from the default one, so each field is null before a
 * setter first frees and replaces it. Copying goes through the same setters, so each copy owns its
 * own texts.
 */
#include "CUserNode.h"

#include "TextCopy.h"

CUserNode::CUserNode()
    : m_userId(nullptr)
    , m_firstName(nullptr)
    , m_lastName(nullptr)
    , m_emailId(nullptr)
    , m_address(nullptr)
{
}

// A null argument is stored as an empty text, as SetRecordText does for every setter.
CUserNode::CUserNode(const char* userId, const char* firstName, const char* lastName, const char* emailId,
                     const char* address)
    : CUserNode()
{
    SetUserId(userId);
    SetFirstName(firstName);
    SetLastName(lastName);
    SetEmailId(emailId);
    SetAddress(address);
}

CUserNode::CUserNode(const CUserNode& other)
    : CUserNode()
{
    *this = other;
}

CUserNode& CUserNode::operator=(const CUserNode& other)
{
    // Self-assignment is skipped, though the setters copy each text before freeing it anyway.
    if (this != &other)
    {
        SetUserId(other.m_userId);
        SetFirstName(other.m_firstName);
        SetLastName(other.m_lastName);
        SetEmailId(other.m_emailId);
        SetAddress(other.m_address);
    }
    return *this;
}

CUserNode::~CUserNode()
{
    FreeText(m_userId);
    FreeText(m_firstName);
    FreeText(m_lastName);
    FreeText(m_emailId);
    FreeText(m_address);
}

const char* CUserNode::GetUserId() const
{
    return m_userId;
}
void CUserNode::SetUserId(const char* userId)
{
    SetRecordText(m_userId, userId);
}
const char* CUserNode::GetFirstName() const
{
    return m_firstName;
}
void CUserNode::SetFirstName(const char* firstName)
{
    SetRecordText(m_firstName, firstName);
}
const char* CUserNode::GetLastName() const
{
    return m_lastName;
}
void CUserNode::SetLastName(const char* lastName)
{
    SetRecordText(m_lastName, lastName);
}
const char* CUserNode::GetEmailId() const
{
    return m_emailId;
}
void CUserNode::SetEmailId(const char* emailId)
{
    SetRecordText(m_emailId, emailId);
}
const char* CUserNode::GetAddress() const
{
    return m_address;
}
void CUserNode::SetAddress(const char* address)
{
    SetRecordText(m_address, address);
}

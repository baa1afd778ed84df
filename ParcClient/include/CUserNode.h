#ifndef PARCCLIENT_CUSERNODE_H
#define PARCCLIENT_CUSERNODE_H

// One user of the service. Text setters copy their argument; a null argument
// stores an empty text. Arrays of these handed out by listings are released by
// the caller with delete[].
class CUserNode
{
public:
    CUserNode();
    CUserNode(const char* userId, const char* firstName, const char* lastName, const char* emailId,
              const char* address);
    CUserNode(const CUserNode& other);
    CUserNode& operator=(const CUserNode& other);
    virtual ~CUserNode();

    const char* GetUserId() const;
    void SetUserId(const char* userId);
    const char* GetFirstName() const;
    void SetFirstName(const char* firstName);
    const char* GetLastName() const;
    void SetLastName(const char* lastName);
    const char* GetEmailId() const;
    void SetEmailId(const char* emailId);
    const char* GetAddress() const;
    void SetAddress(const char* address);

private:
    char* m_userId;
    char* m_firstName;
    char* m_lastName;
    char* m_emailId;
    char* m_address;
};

#endif

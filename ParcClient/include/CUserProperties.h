#ifndef PARCCLIENT_CUSERPROPERTIES_H
#define PARCCLIENT_CUSERPROPERTIES_H

// The logged-in account: holder, quotas (in the server's own unit) and
// totals. Text setters copy their argument; a null argument stores an empty
// text.
//
// A quota is kept in 64 bits: an account of 4 GiB or more does not fit a
// 32-bit long. The long getters give the value capped to the range of long;
// read the 64-bit getters for the whole value.
class CUserProperties
{
public:
    CUserProperties();
    CUserProperties(long creationDate, const char* firstName, const char* lastName, const char* emailid,
                    const char* address, long maxStorageQuota, long usedStorageQuota, long maxBandwidthQuota,
                    long usedBandwidthQuota, int totalFolders, int totalLiveFolders, int totalFiles);
    CUserProperties(const CUserProperties& other);
    CUserProperties& operator=(const CUserProperties& other);
    virtual ~CUserProperties();

    long GetCreationDate() const;
    void SetCreationDate(long creationDate);
    const char* GetFirstName() const;
    void SetFirstName(const char* firstName);
    const char* GetLastName() const;
    void SetLastName(const char* lastName);
    const char* GetEmailid() const;
    void SetEmailid(const char* emailid);
    const char* GetAddress() const;
    void SetAddress(const char* address);
    long GetMaxStorageQuota() const;
    void SetMaxStorageQuota(long quota);
    long long GetMaxStorageQuota64() const;
    void SetMaxStorageQuota64(long long quota);
    long GetUsedStorageQuota() const;
    void SetUsedStorageQuota(long quota);
    long long GetUsedStorageQuota64() const;
    void SetUsedStorageQuota64(long long quota);
    long GetMaxBandwidthQuota() const;
    void SetMaxBandwidthQuota(long quota);
    long long GetMaxBandwidthQuota64() const;
    void SetMaxBandwidthQuota64(long long quota);
    long GetUsedBandwidthQuota() const;
    void SetUsedBandwidthQuota(long quota);
    long long GetUsedBandwidthQuota64() const;
    void SetUsedBandwidthQuota64(long long quota);
    long GetTotalFolders() const;
    void SetTotalFolders(int count);
    long GetTotalLiveFolders() const;
    void SetTotalLiveFolders(int count);
    long GetTotalFiles() const;
    void SetTotalFiles(int count);

private:
    long m_creationDate;
    char* m_firstName;
    char* m_lastName;
    char* m_emailid;
    char* m_address;
    long long m_maxStorageQuota;
    long long m_usedStorageQuota;
    long long m_maxBandwidthQuota;
    long long m_usedBandwidthQuota;
    int m_totalFolders;
    int m_totalLiveFolders;
    int m_totalFiles;
};

#endif

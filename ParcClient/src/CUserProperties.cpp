/*
 * Holds one user's account record: a creation date, four owned texts, and quota and count numbers.
 * Texts are copied in and freed through SetRecordText and FreeText. Each quota has a long accessor
 * pair and a 64-bit pair over one value, and the long getter saturates through CapToLong. Every
 * constructor starts from the default one, so texts are null and numbers zero before the setters
 * run.
 */
#include "CUserProperties.h"

#include "TextCopy.h"

#include <climits>

namespace
{
// Saturates instead of truncating. Where long is 32 bits, 5000000000 reads as LONG_MAX
// (2147483647) and -5000000000 as LONG_MIN. Where long is as wide as long long, every value passes
// unchanged.
long CapToLong(long long value)
{
    if (value > LONG_MAX)
        return LONG_MAX;
    if (value < LONG_MIN)
        return LONG_MIN;
    return static_cast<long>(value);
}
} // namespace

CUserProperties::CUserProperties()
    : m_creationDate(0)
    , m_firstName(nullptr)
    , m_lastName(nullptr)
    , m_emailid(nullptr)
    , m_address(nullptr)
    , m_maxStorageQuota(0)
    , m_usedStorageQuota(0)
    , m_maxBandwidthQuota(0)
    , m_usedBandwidthQuota(0)
    , m_totalFolders(0)
    , m_totalLiveFolders(0)
    , m_totalFiles(0)
{
}

// Delegating to the default constructor leaves every text null first, so the setters have nothing
// stale to free. The quotas arrive as long and go through the long setters.
CUserProperties::CUserProperties(long creationDate, const char* firstName, const char* lastName, const char* emailid,
                                 const char* address, long maxStorageQuota, long usedStorageQuota,
                                 long maxBandwidthQuota, long usedBandwidthQuota, int totalFolders,
                                 int totalLiveFolders, int totalFiles)
    : CUserProperties()
{
    SetCreationDate(creationDate);
    SetFirstName(firstName);
    SetLastName(lastName);
    SetEmailid(emailid);
    SetAddress(address);
    SetMaxStorageQuota(maxStorageQuota);
    SetUsedStorageQuota(usedStorageQuota);
    SetMaxBandwidthQuota(maxBandwidthQuota);
    SetUsedBandwidthQuota(usedBandwidthQuota);
    SetTotalFolders(totalFolders);
    SetTotalLiveFolders(totalLiveFolders);
    SetTotalFiles(totalFiles);
}

CUserProperties::CUserProperties(const CUserProperties& other)
    : CUserProperties()
{
    *this = other;
}

// Each field is copied through its setter, so every text in the destination is a fresh copy that
// it owns.
CUserProperties& CUserProperties::operator=(const CUserProperties& other)
{
    if (this != &other)
    {
        SetCreationDate(other.m_creationDate);
        SetFirstName(other.m_firstName);
        SetLastName(other.m_lastName);
        SetEmailid(other.m_emailid);
        SetAddress(other.m_address);
        // The 64-bit setters carry each quota across whole; the long getters would cap any value
        // beyond long's range.
        SetMaxStorageQuota64(other.m_maxStorageQuota);
        SetUsedStorageQuota64(other.m_usedStorageQuota);
        SetMaxBandwidthQuota64(other.m_maxBandwidthQuota);
        SetUsedBandwidthQuota64(other.m_usedBandwidthQuota);
        SetTotalFolders(other.m_totalFolders);
        SetTotalLiveFolders(other.m_totalLiveFolders);
        SetTotalFiles(other.m_totalFiles);
    }
    return *this;
}

// Only the four texts are owned; the numbers need no release.
CUserProperties::~CUserProperties()
{
    FreeText(m_firstName);
    FreeText(m_lastName);
    FreeText(m_emailid);
    FreeText(m_address);
}

long CUserProperties::GetCreationDate() const
{
    return m_creationDate;
}
void CUserProperties::SetCreationDate(long creationDate)
{
    m_creationDate = creationDate;
}
const char* CUserProperties::GetFirstName() const
{
    return m_firstName;
}
void CUserProperties::SetFirstName(const char* firstName)
{
    SetRecordText(m_firstName, firstName);
}
const char* CUserProperties::GetLastName() const
{
    return m_lastName;
}
void CUserProperties::SetLastName(const char* lastName)
{
    SetRecordText(m_lastName, lastName);
}
const char* CUserProperties::GetEmailid() const
{
    return m_emailid;
}
void CUserProperties::SetEmailid(const char* emailid)
{
    SetRecordText(m_emailid, emailid);
}
const char* CUserProperties::GetAddress() const
{
    return m_address;
}
void CUserProperties::SetAddress(const char* address)
{
    SetRecordText(m_address, address);
}
// Reports the quota capped into long's range; GetMaxStorageQuota64 gives the same value uncapped.
long CUserProperties::GetMaxStorageQuota() const
{
    return CapToLong(m_maxStorageQuota);
}
// A long value widens into the same field that the 64-bit getter reads, so both getters agree on
// it.
void CUserProperties::SetMaxStorageQuota(long quota)
{
    m_maxStorageQuota = quota;
}
long long CUserProperties::GetMaxStorageQuota64() const
{
    return m_maxStorageQuota;
}
void CUserProperties::SetMaxStorageQuota64(long long quota)
{
    m_maxStorageQuota = quota;
}
long CUserProperties::GetUsedStorageQuota() const
{
    return CapToLong(m_usedStorageQuota);
}
void CUserProperties::SetUsedStorageQuota(long quota)
{
    m_usedStorageQuota = quota;
}
long long CUserProperties::GetUsedStorageQuota64() const
{
    return m_usedStorageQuota;
}
void CUserProperties::SetUsedStorageQuota64(long long quota)
{
    m_usedStorageQuota = quota;
}
long CUserProperties::GetMaxBandwidthQuota() const
{
    return CapToLong(m_maxBandwidthQuota);
}
void CUserProperties::SetMaxBandwidthQuota(long quota)
{
    m_maxBandwidthQuota = quota;
}
long long CUserProperties::GetMaxBandwidthQuota64() const
{
    return m_maxBandwidthQuota;
}
void CUserProperties::SetMaxBandwidthQuota64(long long quota)
{
    m_maxBandwidthQuota = quota;
}
long CUserProperties::GetUsedBandwidthQuota() const
{
    return CapToLong(m_usedBandwidthQuota);
}
void CUserProperties::SetUsedBandwidthQuota(long quota)
{
    m_usedBandwidthQuota = quota;
}
long long CUserProperties::GetUsedBandwidthQuota64() const
{
    return m_usedBandwidthQuota;
}
void CUserProperties::SetUsedBandwidthQuota64(long long quota)
{
    m_usedBandwidthQuota = quota;
}
// The count is only ever written from an int (or the zero of the default constructor), so the long
// returned holds an int's value.
long CUserProperties::GetTotalFolders() const
{
    return m_totalFolders;
}
void CUserProperties::SetTotalFolders(int count)
{
    m_totalFolders = count;
}
long CUserProperties::GetTotalLiveFolders() const
{
    return m_totalLiveFolders;
}
void CUserProperties::SetTotalLiveFolders(int count)
{
    m_totalLiveFolders = count;
}
long CUserProperties::GetTotalFiles() const
{
    return m_totalFiles;
}
void CUserProperties::SetTotalFiles(int count)
{
    m_totalFiles = count;
}

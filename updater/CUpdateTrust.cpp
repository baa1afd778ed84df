/*
 * Wraps a ParcTrust key store. Load turns the key file's Windows path into a Unix path through
 * Wine and loads the store. Each check then passes that store, the Unix paths of its files and its
 * signed names in UTF-8 to ParcTrust. While no store is loaded, every check fails with
 * m_strLoadError; otherwise it returns the library's reason, and only a result of 1 counts as
 * verified.
 */
#include "CUpdateTrust.h"

#include "ParcTrust.h"
#include "comdef.h"

namespace
{
// Size of the reason buffer handed to each ParcTrust call.
const size_t kReasonSize = 512;

typedef char*(CDECL* UnixFileNameFn)(LPCWSTR);

// The text as the signer saw it: the 8-bit text we hold (and write or
// install under) in UTF-8, so a signature can only verify for exactly the
// name or value that is used.
CString Utf8(const CString& str)
{
    // _bstr_t converts the 8-bit text to wide; a null wide pointer gives an empty result.
    _bstr_t wide((LPCSTR)str);
    const wchar_t* pszWide = wide;
    if (pszWide == NULL)
        return CString();
    // The first call returns the size including the terminator; for example, é held as one ANSI
    // byte needs 3 bytes, two for its UTF-8 form and one for the NUL.
    int nSize = WideCharToMultiByte(CP_UTF8, 0, pszWide, -1, NULL, 0, NULL, NULL);
    if (nSize <= 0)
        return CString();
    CString strResult;
    WideCharToMultiByte(CP_UTF8, 0, pszWide, -1, strResult.GetBuffer(nSize), nSize, NULL, NULL);
    // The length given to ReleaseBuffer leaves the terminator out.
    strResult.ReleaseBuffer(nSize - 1);
    return strResult;
}
} // namespace

// Until Load succeeds, each check reports that no key file is set.
CUpdateTrust::CUpdateTrust()
    : m_pStore(NULL)
    , m_strLoadError("no trusted key file is set")
{
}

CUpdateTrust::~CUpdateTrust()
{
    Free();
}

void CUpdateTrust::Free()
{
    if (m_pStore != NULL)
        ParcTrust_FreeStore(m_pStore);
    m_pStore = NULL;
}

BOOL CUpdateTrust::Load(const CString& strKeyFile)
{
    // The old store is freed first, so a failed Load leaves no keys and every check fails.
    Free();
    if (strKeyFile.IsEmpty())
    {
        m_strLoadError = "no trusted key file is set";
        return FALSE;
    }
    CString strKeys = UnixPath(strKeyFile);
    if (strKeys.IsEmpty())
    {
        m_strLoadError = "the key file has no Unix path";
        return FALSE;
    }
    char szReason[kReasonSize] = "";
    m_pStore = ParcTrust_LoadStore(strKeys, szReason, sizeof szReason);
    // On success the load error is cleared; on failure the library's reason becomes the load
    // error.
    m_strLoadError = m_pStore != NULL ? "" : szReason;
    return m_pStore != NULL;
}

CString CUpdateTrust::UnixPath(LPCSTR pszPath)
{
    if (pszPath == NULL || *pszPath == '\0')
        return CString();
    // Wine's own export; looked up at run time.
    static UnixFileNameFn pfnUnixName = reinterpret_cast<UnixFileNameFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // Outside Wine the lookup gives NULL, so no path has a Unix form and Load fails.
    if (pfnUnixName == NULL)
        return CString();
    int nSize = MultiByteToWideChar(CP_ACP, 0, pszPath, -1, NULL, 0);
    if (nSize <= 0)
        return CString();
    WCHAR* pszWide = new WCHAR[nSize];
    MultiByteToWideChar(CP_ACP, 0, pszPath, -1, pszWide, nSize);
    char* pszUnix = pfnUnixName(pszWide);
    delete[] pszWide;
    if (pszUnix == NULL)
        return CString();
    CString strResult(pszUnix);
    // Wine's result lives on the process heap and is freed after the copy into strResult.
    HeapFree(GetProcessHeap(), 0, pszUnix);
    return strResult;
}

BOOL CUpdateTrust::VerifyComponent(LPCSTR pszInstallName, LPCSTR pszFile, LPCSTR pszSignatureFile,
                                   CString& strReason) const
{
    if (m_pStore == NULL)
    {
        strReason = m_strLoadError;
        return FALSE;
    }
    // Both the file and its signature need a Unix form for the library to read them.
    CString strFile = UnixPath(pszFile), strSignature = UnixPath(pszSignatureFile);
    if (strFile.IsEmpty() || strSignature.IsEmpty())
    {
        strReason = "a path has no Unix form";
        return FALSE;
    }
    char szReason[kReasonSize] = "";
    int nResult =
        ParcTrust_VerifyComponentWith(m_pStore, Utf8(pszInstallName), strFile, strSignature, szReason, sizeof szReason);
    // The library's reason is passed back whether or not the check passed.
    strReason = szReason;
    return nResult == 1;
}

BOOL CUpdateTrust::VerifyComponentBytes(LPCSTR pszInstallName, const unsigned char* pData, size_t nSize,
                                        LPCSTR pszSignatureFile, CString& strReason) const
{
    if (m_pStore == NULL)
    {
        strReason = m_strLoadError;
        return FALSE;
    }
    CString strSignature = UnixPath(pszSignatureFile);
    if (strSignature.IsEmpty())
    {
        strReason = "a path has no Unix form";
        return FALSE;
    }
    char szReason[kReasonSize] = "";
    // The bytes go to the library as given; only the signature is read from a file.
    int nResult = ParcTrust_VerifyComponentBytesWith(m_pStore, Utf8(pszInstallName), pData, nSize, strSignature,
                                                     szReason, sizeof szReason);
    strReason = szReason;
    return nResult == 1;
}

BOOL CUpdateTrust::VerifyRegistryEntry(const CRegistryEntry& entry, CString& strReason) const
{
    if (m_pStore == NULL)
    {
        strReason = m_strLoadError;
        return FALSE;
    }
    // An unsigned entry fails before the library is called.
    if (entry.m_strSignature.IsEmpty())
    {
        strReason = "the entry is not signed";
        return FALSE;
    }
    char szReason[kReasonSize] = "";
    // Hive, path, key and value are each signed as UTF-8, and the base64 signature is passed
    // unchanged.
    int nResult =
        ParcTrust_VerifyRegistryEntryWith(m_pStore, Utf8(entry.m_strHkey), Utf8(entry.m_strPath), Utf8(entry.m_strKey),
                                          Utf8(entry.m_strValue), entry.m_strSignature, szReason, sizeof szReason);
    strReason = szReason;
    return nResult == 1;
}

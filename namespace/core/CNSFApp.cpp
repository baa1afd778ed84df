// The application object: construction, the settings and the login dialog.
// The session is in CNSFAppSession.cpp; module start and end with the COM
// server in namespace/Parcelane.cpp.
#include "CNSFApp.h"

#include "CCodePageConnection.h"
#include "CJobQueue.h"
#include "JobUserInterface.h"
#include "RegistryKey.h"

#include "CUserProperties.h"
#include "IServerConnection.h"

#include <wincrypt.h>

namespace
{
// The host of the service's public web server.
const char kDefaultServerName[] = "www.parcelane.com";
// The default context; LoadSettings and ShowLoginDialog strip one trailing slash from the context,
// so a stored "APIServer/" is used as "APIServer".
const char kDefaultContext[] = "APIServer";
const LONG kDefaultPort = 80;
// Used when no refresh value is stored. A stored value of zero is replaced by kZeroRefreshMinutes
// after loading, so a missing value gives 5 minutes and a stored 0 gives 10.
const LONG kDefaultRefreshMinutes = 5;
const LONG kZeroRefreshMinutes = 10;

// Value names under NSF_SETTINGS_KEY. The two passwords go through the protected helpers below;
// every other value goes through RegistryKey.
const char kProxyServer[] = "Proxy Server";
const char kProxyUsername[] = "Proxy Username";
const char kProxyPassword[] = "Proxy Password";
const char kServerName[] = "Server Name";
const char kUserName[] = "User Name";
const char kPassword[] = "Password";
const char kAutoLogin[] = "Auto Login";
const char kUseSSL[] = "Use SSL";
const char kPort[] = "Port";
const char kUseProxy[] = "Use Proxy";
const char kContext[] = "Context";
const char kRefresh[] = "Refresh";
const char kAutoLogout[] = "AutoLogout";
const char kApiKey[] = "Api Key";

// Protected values are REG_BINARY blobs of CryptProtectData for the current
// user; an older client stored them as plain REG_SZ text.
const DWORD kMaxProtectedBlob = 4096;

// Seals the text's bytes without the terminator, for the current user, and never shows a prompt.
// On success the caller owns blob.pbData and must release it with LocalFree.
BOOL ProtectText(LPCSTR pszText, DATA_BLOB& blob)
{
    DATA_BLOB plain;
    plain.pbData = (BYTE*)pszText;
    plain.cbData = (DWORD)strlen(pszText);
    return CryptProtectData(&plain, L"Parcelane", NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &blob);
}

// Opens a blob from ProtectText. On failure strText is left as it was, which the caller has
// already emptied.
BOOL UnprotectText(const BYTE* pbData, DWORD cbData, CString& strText)
{
    DATA_BLOB sealed;
    sealed.pbData = (BYTE*)pbData;
    sealed.cbData = cbData;
    DATA_BLOB plain = {0, NULL};
    if (!CryptUnprotectData(&sealed, NULL, NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return FALSE;
    // A decrypted text longer than a setting may be is refused, but its buffer is still wiped and
    // freed below.
    BOOL bOk = plain.cbData <= RegistryKey::MAX_STRING_LENGTH;
    if (bOk)
        strText = CString((LPCSTR)plain.pbData, (int)plain.cbData);
    SecureZeroMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    return bOk;
}

// Writes the text protected; an empty text is stored as an empty REG_SZ
// (nothing to hide). Texts longer than a setting may be are refused.
BOOL WriteProtectedString(HKEY hKey, LPCSTR pszName, LPCSTR pszText)
{
    // Checked before sealing, so a blob never holds more than ReadProtectedString would accept
    // back.
    size_t nLength = strlen(pszText);
    if (nLength > RegistryKey::MAX_STRING_LENGTH)
        return FALSE;
    // The single byte written is the terminator, so the value is an empty string rather than a
    // zero-length value.
    if (nLength == 0)
        return RegSetValueExA(hKey, pszName, 0, REG_SZ, (const BYTE*)"", 1) == ERROR_SUCCESS;

    DATA_BLOB blob = {0, NULL};
    if (!ProtectText(pszText, blob))
        return FALSE;
    LONG lResult = RegSetValueExA(hKey, pszName, 0, REG_BINARY, blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return lResult == ERROR_SUCCESS;
}

// Reads a protected value into strText. A value still in the clear form is
// rewritten protected at once. A missing, unreadable or foreign value gives
// the empty default.
void ReadProtectedString(HKEY hKey, LPCSTR pszName, CString& strText)
{
    strText.Empty();
    DWORD dwType = 0;
    DWORD cbData = 0;
    // This first query passes no buffer and only learns the value's type and size.
    if (RegQueryValueExA(hKey, pszName, NULL, &dwType, NULL, &cbData) != ERROR_SUCCESS)
        return;
    // Zero-sized values hold nothing to read. The 4096-byte cap bounds the allocation below, so
    // larger values read as empty.
    if (cbData == 0 || cbData > kMaxProtectedBlob)
        return;

    // The extra byte leaves room for a terminator on a REG_SZ value that was stored without one.
    BYTE* pbData = new BYTE[cbData + 1];
    DWORD cbRead = cbData;
    // If the value grew between the two queries, the call fails with ERROR_MORE_DATA and the empty
    // default stands.
    if (RegQueryValueExA(hKey, pszName, NULL, &dwType, pbData, &cbRead) == ERROR_SUCCESS && cbRead <= cbData)
    {
        if (dwType == REG_BINARY)
        {
            UnprotectText(pbData, cbRead, strText);
        }
        else if (dwType == REG_SZ)
        {
            // strnlen stops at the first NUL, so a stored "abc\0" with cbRead 4 gives nLength 3
            // and the terminator is not copied.
            pbData[cbRead] = 0;
            size_t nLength = strnlen((const char*)pbData, cbRead);
            if (nLength > 0 && nLength <= RegistryKey::MAX_STRING_LENGTH)
            {
                strText = CString((LPCSTR)pbData, (int)nLength);
                // Migrates the clear value to a REG_BINARY blob in place. The text is returned
                // even if that rewrite fails.
                WriteProtectedString(hKey, pszName, strText);
            }
        }
    }
    // Wipes the whole buffer, terminator byte included, because it may hold clear text or a blob.
    SecureZeroMemory(pbData, cbData + 1);
    delete[] pbData;
}
} // namespace

IMalloc* g_pMalloc = NULL;
WORD g_wOSMajorVersion = 0;
WORD g_wOSMinorVersion = 0;
UINT g_cfFileGroupDescriptor = 0;
UINT g_cfFileContents = 0;
UINT g_cfPasteSucceeded = 0;
UINT g_cfPerformedDropEffect = 0;
UINT g_cfPreferredDropEffect = 0;
UINT g_cfParcelaneID = 0;
UINT g_cfParcelanePATH = 0;
LPITEMIDLIST g_pidlNSFRoot = NULL;

// The application's name is the caption of the framework's message boxes
// (data exchange, the hyperlink's errors).
CNSFApp::CNSFApp()
    : CWinApp(NSF_MESSAGE_CAPTION)
    , m_pCurrentFolder(NULL)
    , m_bSessionStarted(FALSE)
    , m_pInteractiveQueue(new CJobQueue(FALSE))
    , m_pUploadQueue(new CJobQueue(TRUE))
    , m_pInteractiveThread(NULL)
    , m_pTimerThread(NULL)
    , m_pUploadThread(NULL)
    , m_pUserProperties(new CUserProperties())
    , m_bRefreshPending(FALSE)
    , m_bAutoLogin(FALSE)
    , m_bLogoutAfterJob(FALSE)
    , m_bUseSSL(FALSE)
    , m_bUseProxy(FALSE)
    , m_nPort(0)
    , m_bLoggedIn(FALSE)
    , m_bCatalogExisted(FALSE)
    , m_pServer(NULL)
    , m_strCatalogTemplate(NSF_CATALOG_TEMPLATE)
    , m_nRefreshMinutes(0)
    , m_nAutoLogoutMinutes(0)
    , m_lstViews(10)
    , m_dwLastActivity(0)
    , m_hStopThreads(CreateEventA(NULL, TRUE, FALSE, NULL))
    , m_pSharedServer(NULL)
{
    // Manual-reset events that start unsignalled, like m_hStopThreads. CreateEventA may return
    // NULL, which the destructor allows for.
    for (int i = 0; i < 3; ++i)
        m_ahThreadEnded[i] = CreateEventA(NULL, TRUE, FALSE, NULL);
    // Default timer intervals in milliseconds. SetTimerIntervals may replace them later.
    m_timer.dwMinuteMs = 60000;
    m_timer.dwTickMs = 200;
    m_timer.dwSleepMs = 100;
}

// The object lives until the process ends (the module is never unloaded
// before); what it owns goes with the process.
CNSFApp::~CNSFApp()
{
    // Only handles that were actually created are closed.
    if (m_hStopThreads)
        CloseHandle(m_hStopThreads);
    for (int i = 0; i < 3; ++i)
    {
        if (m_ahThreadEnded[i])
            CloseHandle(m_ahThreadEnded[i]);
    }
}

void CNSFApp::LoadSettings()
{
    // RegistryKey reads the plain values. A second raw handle with write access is opened because
    // ReadProtectedString may rewrite a clear password. If that open fails, both passwords load
    // empty while the other values still load.
    RegistryKey key;
    key.SetRoot(HKEY_CURRENT_USER);
    BOOL bOpen = key.OpenKey(NSF_SETTINGS_KEY, FALSE);
    HKEY hKey = NULL;
    if (bOpen && RegOpenKeyExA(HKEY_CURRENT_USER, NSF_SETTINGS_KEY, 0, KEY_READ | KEY_WRITE, &hKey) != ERROR_SUCCESS)
        hKey = NULL;

    if (bOpen)
    {
        m_strProxyServer = key.ReadString(kProxyServer, "");
        m_strProxyUsername = key.ReadString(kProxyUsername, "");
        if (hKey)
            ReadProtectedString(hKey, kProxyPassword, m_strProxyPassword);
        else
            m_strProxyPassword.Empty();
        // While the key exists, each missing value falls back to its own default.
        m_strServerName = key.ReadString(kServerName, kDefaultServerName);
        m_strUserName = key.ReadString(kUserName, "");
        if (hKey)
            ReadProtectedString(hKey, kPassword, m_strPassword);
        else
            m_strPassword.Empty();
        m_bAutoLogin = key.ReadBool(kAutoLogin, FALSE);
        m_bUseSSL = key.ReadBool(kUseSSL, FALSE);
        m_nPort = key.ReadInt(kPort, kDefaultPort);
        m_bUseProxy = key.ReadBool(kUseProxy, FALSE);
        m_strContext = key.ReadString(kContext, kDefaultContext);
        m_nRefreshMinutes = key.ReadInt(kRefresh, kDefaultRefreshMinutes);
        m_nAutoLogoutMinutes = key.ReadInt(kAutoLogout, 0);
        m_strApiKey = key.ReadString(kApiKey, "");
    }
    else
    {
        m_strProxyServer.Empty();
        m_strProxyUsername.Empty();
        m_strProxyPassword.Empty();
        m_strServerName = kDefaultServerName;
        m_strUserName.Empty();
        m_strPassword.Empty();
        m_bAutoLogin = FALSE;
        m_bUseSSL = FALSE;
        m_nPort = kDefaultPort;
        m_bUseProxy = FALSE;
        m_strContext = kDefaultContext;
        m_nRefreshMinutes = kDefaultRefreshMinutes;
        m_nAutoLogoutMinutes = 0;
        m_strApiKey.Empty();
    }
    if (hKey)
        RegCloseKey(hKey);

    // Zero refresh minutes is replaced by the fixed fallback described at kZeroRefreshMinutes.
    if (m_nRefreshMinutes == 0)
        m_nRefreshMinutes = kZeroRefreshMinutes;
    // Only one slash is removed, so "ctx//" becomes "ctx/".
    if (!m_strContext.IsEmpty() && m_strContext[m_strContext.GetLength() - 1] == '/')
        m_strContext = m_strContext.Left(m_strContext.GetLength() - 1);
}

// Writes the settings, creating the key if needed, and returns silently if it cannot be opened.
// With bRemember FALSE the user name is written empty and the password as an empty REG_SZ, so
// neither is kept. The proxy password is always kept.
void CNSFApp::SaveSettings(BOOL bRemember)
{
    RegistryKey key;
    key.SetRoot(HKEY_CURRENT_USER);
    if (!key.OpenKey(NSF_SETTINGS_KEY, TRUE))
        return;
    HKEY hKey = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, NSF_SETTINGS_KEY, 0, KEY_READ | KEY_WRITE, &hKey) != ERROR_SUCCESS)
        hKey = NULL;

    key.WriteString(kProxyServer, m_strProxyServer);
    key.WriteString(kProxyUsername, m_strProxyUsername);
    if (hKey)
        WriteProtectedString(hKey, kProxyPassword, m_strProxyPassword);
    key.WriteString(kServerName, m_strServerName);
    // The CString is cast so both branches of the conditional have the type LPCSTR.
    key.WriteString(kUserName, bRemember ? (LPCSTR)m_strUserName : "");
    if (hKey)
        WriteProtectedString(hKey, kPassword, bRemember ? (LPCSTR)m_strPassword : "");
    key.WriteBool(kAutoLogin, m_bAutoLogin);
    key.WriteBool(kUseSSL, m_bUseSSL);
    key.WriteInt(kPort, m_nPort);
    key.WriteBool(kUseProxy, m_bUseProxy);
    key.WriteString(kContext, m_strContext);
    key.WriteInt(kRefresh, m_nRefreshMinutes);
    key.WriteInt(kAutoLogout, m_nAutoLogoutMinutes);

    if (hKey)
        RegCloseKey(hKey);
}

int CNSFApp::ShowLoginDialog()
{
    LoginDialogValues values;
    values.strServerName = m_strServerName;
    values.strUserName = m_strUserName;
    values.bRemember = m_bAutoLogin;
    values.bUseSSL = m_bUseSSL;
    values.bUseProxy = m_bUseProxy;
    values.nPort = m_nPort;
    values.strContext = m_strContext;
    values.nRefreshMinutes = m_nRefreshMinutes;
    values.nAutoLogoutMinutes = m_nAutoLogoutMinutes;
    values.strProxyServer = m_strProxyServer;
    values.strProxyUser = m_strProxyUsername;
    values.strProxyPassword = m_strProxyPassword;
    // The window never sees the stored digest. It gets a placeholder that stands for "unchanged".
    BOOL bPlaceholderShown = !m_strPassword.IsEmpty();
    if (bPlaceholderShown)
        values.strPassword = NSF_PASSWORD_PLACEHOLDER;

    ILoginWindow* pLogin = GetLoginWindow();
    // Returns 2 with no setting changed when there is no login window or the user cancels, and 1
    // after the values are taken and saved.
    if (!pLogin || !pLogin->RunLogin(&values))
        return 2;

    m_strUserName = values.strUserName;
    m_bAutoLogin = values.bRemember;
    m_bUseSSL = values.bUseSSL;
    m_nPort = values.nPort;
    m_bUseProxy = values.bUseProxy;
    m_nRefreshMinutes = values.nRefreshMinutes;
    m_nAutoLogoutMinutes = values.nAutoLogoutMinutes;
    m_strProxyServer = values.strProxyServer;
    m_strProxyUsername = values.strProxyUser;
    m_strProxyPassword = values.strProxyPassword;

    // A password is rehashed only when the user changed it: a placeholder returned as shown keeps
    // the stored digest. If no connection can be created or hashing fails, the previous
    // m_strPassword stays.
    if (!(bPlaceholderShown && strcmp(values.strPassword, NSF_PASSWORD_PLACEHOLDER) == 0))
    {
        // Hashing needs no session: a connection of its own, never the
        // session's. The service digests the password's UTF-8 bytes: those
        // of the text as typed, which the code page may not hold; a window
        // that gives only the code-page text has it converted.
        IServerConnection* pInner = IServerConnection::CreateInstance();
        if (pInner)
        {
            CCodePageConnection hasher(pInner);
            char szDigest[256] = "";
            // Without UTF-8 text, the code-page text is hashed through CCodePageConnection, which
            // converts it. Otherwise the UTF-8 text is hashed directly on the inner connection.
            BOOL bHashed = values.strPasswordUtf8.IsEmpty() ? hasher.HashPassword(values.strPassword, szDigest)
                                                            : pInner->HashPassword(values.strPasswordUtf8, szDigest);
            if (bHashed)
                m_strPassword = szDigest;
            // The digest now lives in m_strPassword, so the stack copy is wiped.
            SecureZeroMemory(szDigest, sizeof szDigest);
        }
    }

    // Applies the same single-slash trim as LoadSettings before the context is saved.
    if (!m_strContext.IsEmpty() && m_strContext[m_strContext.GetLength() - 1] == '/')
        m_strContext = m_strContext.Left(m_strContext.GetLength() - 1);

    // The "remember" choice from the dialog decides whether the user name and password are
    // written.
    SaveSettings(m_bAutoLogin != FALSE);
    return 1;
}

CString CNSFApp::GetCacheRoot()
{
    // Each accessor takes m_csSession and returns a copy, so callers on other threads never read a
    // value half-written.
    CSingleLock lock(&m_csSession, TRUE);
    return m_strCacheRoot;
}

CString CNSFApp::GetCatalogPath()
{
    CSingleLock lock(&m_csSession, TRUE);
    return m_strCatalogPath;
}

void CNSFApp::SetCacheRootIfEmpty(LPCSTR pszCacheRoot)
{
    CSingleLock lock(&m_csSession, TRUE);
    // The first root set wins. Later calls change nothing while m_strCacheRoot is non-empty.
    if (m_strCacheRoot.IsEmpty())
        m_strCacheRoot = pszCacheRoot;
}

BOOL CNSFApp::GetUserPropertiesCopy(CUserProperties& properties)
{
    CSingleLock lock(&m_csSession, TRUE);
    // Returns FALSE with properties untouched when there is no properties object.
    if (!m_pUserProperties)
        return FALSE;
    properties = *m_pUserProperties;
    return TRUE;
}

void CNSFApp::SetTimerIntervals(const NSFTimerIntervals& intervals)
{
    CSingleLock lock(&m_csSession, TRUE);
    // Replaces all four intervals at once under the session lock, so readers see either the old
    // set or the new one.
    m_timer = intervals;
}

NSFTimerIntervals CNSFApp::GetTimerIntervals()
{
    CSingleLock lock(&m_csSession, TRUE);
    return m_timer;
}

/*
 * Keeps an ATL module's object map, instance handles and lock count, builds class factories on
 * demand, and runs registry scripts. Init clears each entry's cached factory and runs its
 * ObjectMain(true); Term releases the cached factories and runs ObjectMain(false), and the
 * destructor calls Term. Registration turns a REGISTRY resource into text, adds MODULE and the
 * caller's replacements, and hands the text to CRegParser.
 */
#include "atlbase.h"

#include "CModulePath.h"
#include "CRegParser.h"

#include <string>
#include <vector>

// The library ID is static, so all module objects share one; Init replaces it only when given one.
GUID CComModule::m_libid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace
{

std::string Narrow(LPCOLESTR s)
{
    if (s == NULL)
        return std::string();
    // The first call measures the ANSI text, including its NUL; a failed measurement gives an
    // empty string.
    int n = WideCharToMultiByte(CP_ACP, 0, s, -1, NULL, 0, NULL, NULL);
    if (n <= 0)
        return std::string();
    std::vector<char> buffer(n);
    WideCharToMultiByte(CP_ACP, 0, s, -1, buffer.data(), n, NULL, NULL);
    return std::string(buffer.data());
}

// A script resource is 8-bit text in the ANSI code page, or UTF-16 with its
// byte-order mark; it may end in NULs.
std::string ScriptText(const BYTE* data, DWORD size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
    {
        // For data starting FF FE, (size - 2) / 2 whole characters are copied and one more zero
        // ends them, so an odd trailing byte is dropped.
        std::vector<WCHAR> wide((size - 2) / 2 + 1, 0);
        memcpy(wide.data(), data + 2, (size - 2) / 2 * sizeof(WCHAR));
        return Narrow(wide.data());
    }
    // The three-byte UTF-8 mark is skipped, and the rest is taken as 8-bit text.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    {
        data += 3;
        size -= 3;
    }
    DWORD n = 0;
    // The text ends at the first NUL or at the resource's end, whichever comes first.
    while (n < size && data[n] != 0)
        n++;
    return std::string((const char*)data, n);
}

} // namespace

CComModule::CComModule()
    : m_hInst(NULL)
    , m_hInstResource(NULL)
    , m_hInstTypeLib(NULL)
    , m_pObjMap(NULL)
    , m_nLockCnt(0)
    , m_bInitialized(false)
{
}

CComModule::~CComModule()
{
    Term();
}

HRESULT CComModule::Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid)
{
    // Calling Init again first ends the earlier initialisation, which releases its factories.
    if (m_bInitialized)
        Term();
    m_pObjMap = p;
    m_hInst = m_hInstResource = m_hInstTypeLib = h;
    m_nLockCnt = 0;
    if (plibid)
        m_libid = *plibid;
    m_csTypeInfoHolder.Init();
    m_csWindowCreate.Init();
    m_csObjMap.Init();
    m_bInitialized = true;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e && e->pclsid; e++)
    {
        e->pCF = NULL;
        if (e->pfnObjectMain)
            e->pfnObjectMain(true);
    }
    return S_OK;
}

void CComModule::Term()
{
    if (!m_bInitialized)
        return;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e && e->pclsid; e++)
    {
        if (e->pCF)
        {
            IUnknown* cf = e->pCF;
            // The entry is cleared before Release, so it no longer names the factory while Release
            // runs.
            e->pCF = NULL;
            cf->Release();
        }
        if (e->pfnObjectMain)
            e->pfnObjectMain(false);
    }
    m_csTypeInfoHolder.Term();
    m_csWindowCreate.Term();
    m_csObjMap.Term();
    m_pObjMap = NULL;
    m_bInitialized = false;
}

LONG CComModule::Lock()
{
    return InterlockedIncrement(&m_nLockCnt);
}

LONG CComModule::Unlock()
{
    return InterlockedDecrement(&m_nLockCnt);
}

LONG CComModule::GetLockCount()
{
    return m_nLockCnt;
}

HRESULT CComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (ppv == NULL)
        return E_POINTER;
    *ppv = NULL;
    if (!m_bInitialized)
        return CLASS_E_CLASSNOTAVAILABLE;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e && e->pclsid; e++)
    {
        if (e->pfnGetClassObject == NULL || !IsEqualCLSID(rclsid, *e->pclsid))
            continue;
        HRESULT hr = S_OK;
        if (e->pCF == NULL)
        {
            // The entry is checked again under m_csObjMap, so two threads cannot both create its
            // factory.
            m_csObjMap.Lock();
            if (e->pCF == NULL)
                hr = e->pfnGetClassObject((void*)e->pfnCreateInstance, IID_IUnknown, (LPVOID*)&e->pCF);
            m_csObjMap.Unlock();
        }
        if (FAILED(hr))
            return hr;
        // The cached factory keeps its own reference; the caller receives a new one from
        // QueryInterface.
        return e->pCF->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CComModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID)
{
    if (bRegTypeLib)
        return E_NOTIMPL;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e && e->pclsid; e++)
    {
        // A NULL pCLSID registers every entry, and registration stops at the first failure.
        if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid))
            continue;
        HRESULT hr = e->pfnUpdateRegistry(TRUE);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID)
{
    if (bUnRegTypeLib)
        return E_NOTIMPL;
    return UnregisterServer(pCLSID);
}

HRESULT CComModule::UnregisterServer(const CLSID* pCLSID)
{
    HRESULT result = S_OK;
    for (_ATL_OBJMAP_ENTRY* e = m_pObjMap; e && e->pclsid; e++)
    {
        if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid))
            continue;
        HRESULT hr = e->pfnUpdateRegistry(FALSE);
        // Unregistration goes on past failures and returns the first one.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

HRESULT CComModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries)
{
    return RunRegistryResource(MAKEINTRESOURCEA(nResID), "REGISTRY", bRegister, pMapEntries);
}

HRESULT CComModule::UpdateRegistryFromResource(LPCSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries)
{
    return RunRegistryResource(lpszRes, "REGISTRY", bRegister, pMapEntries);
}

HRESULT CComModule::RunRegistryResource(LPCSTR lpszRes, LPCSTR lpszType, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries)
{
    HRSRC resource = FindResourceA(m_hInstResource, lpszRes, lpszType);
    if (resource == NULL)
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_RESOURCE_NAME_NOT_FOUND);
    HGLOBAL loaded = LoadResource(m_hInstResource, resource);
    const BYTE* data = loaded ? (const BYTE*)LockResource(loaded) : NULL;
    if (data == NULL)
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_RESOURCE_DATA_NOT_FOUND);
    std::string script = ScriptText(data, SizeofResource(m_hInstResource, resource));

    // The MODULE replacement is this module's path from CModulePath::Loadable; without that path,
    // nothing is parsed.
    std::string module = CModulePath::Loadable(m_hInst);
    if (module.empty())
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_MOD_NOT_FOUND);

    CRegParser parser;
    parser.AddReplacement("MODULE", module);
    for (_ATL_REGMAP_ENTRY* e = pMapEntries; e && e->szKey; e++)
        parser.AddReplacement(Narrow(e->szKey), Narrow(e->szData));
    return bRegister ? parser.Register(script) : parser.Unregister(script);
}

/*
 * Turns a configure command line and a password into the values a client reads at start-up under
 * the current user's settings key. The arguments are parsed into option/value pairs, and the
 * required options and the port are checked. The password is then digested by a server-connection
 * object. The values are written one after another, stopping at the first write that fails. Errors
 * go to standard error and return false; success prints a one-line summary.
 */
#include "CHostSettings.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "IServerConnection.h"

namespace
{

const char kSettingsKey[] = "Software\\Parcelane\\Settings";

bool WriteText(HKEY hKey, const char* name, const std::string& text)
{
    // The stored size includes the terminating null, as REG_SZ data expects.
    return RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// Numbers are 4-byte binary values in the client's settings.
bool WriteNumber(HKEY hKey, const char* name, LONG value)
{
    // The LONG is stored as its raw bytes, so the value has the machine's byte order.
    return RegSetValueExA(hKey, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

bool WriteProtected(HKEY hKey, const char* name, const std::string& text)
{
    DATA_BLOB plain = {static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str()))};
    DATA_BLOB sealed = {0, NULL};
    // The bytes are sealed for the current user, and UI_FORBIDDEN makes the call fail rather than
    // show a prompt. The sealed buffer is allocated by the call and freed with LocalFree below.
    if (!CryptProtectData(&plain, L"Parcelane", NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &sealed))
        return false;
    const bool ok = RegSetValueExA(hKey, name, 0, REG_BINARY, sealed.pbData, sealed.cbData) == ERROR_SUCCESS;
    LocalFree(sealed.pbData);
    return ok;
}

} // namespace

bool CHostSettings::Configure(const std::vector<std::string>& args, const std::string& password)
{
    std::map<std::string, std::string> values;
    // args[0] is the command itself; from index 1 on, the list is read as option/value pairs. A
    // trailing option without a value is ignored, and a repeated option keeps its last value.
    for (size_t i = 1; i + 1 < args.size(); i += 2)
        values[args[i]] = args[i + 1];
    const char* required[] = {"--server", "--port", "--api-key", "--user"};
    // Looking an absent option up with [] adds it as empty, which counts as missing.
    for (const char* name : required)
        if (values[name].empty())
        {
            fprintf(stderr, "parchost configure: %s is missing\n", name);
            return false;
        }
    char* stop = NULL;
    const long port = strtol(values["--port"].c_str(), &stop, 10);
    // strtol leaves stop at the first unparsed character. So "8080x" fails on *stop, while "0" and
    // "70000" fail the range check.
    if (*stop || port <= 0 || port > 65535)
    {
        fprintf(stderr, "parchost configure: bad port %s\n", values["--port"].c_str());
        return false;
    }
    if (password.empty())
    {
        fputs("parchost configure: no password on standard input\n", stderr);
        return false;
    }

    // The line is the host's text, UTF-8, and is digested as it is: the
    // service and the login dialog digest a password's UTF-8 bytes too.
    IServerConnection* pHasher = IServerConnection::CreateInstance();
    // The digest buffer holds 64 chars and is zeroed after the registry writes.
    char digest[64] = "";
    const bool hashed = pHasher && pHasher->HashPassword(password.c_str(), digest);
    delete pHasher;
    if (!hashed)
    {
        fputs("parchost configure: the password could not be hashed\n", stderr);
        return false;
    }

    HKEY hKey = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, NULL) !=
        ERROR_SUCCESS)
    {
        fputs("parchost configure: the settings key could not be opened\n", stderr);
        return false;
    }
    // The && chain stops at the first failing write, and any values written before it stay in the
    // key.
    bool ok = WriteText(hKey, "Server Name", values["--server"]) && WriteNumber(hKey, "Port", port) &&
              WriteText(hKey, "Api Key", values["--api-key"]) && WriteText(hKey, "User Name", values["--user"]) &&
              WriteProtected(hKey, "Password", digest) && WriteNumber(hKey, "Auto Login", 1) &&
              WriteNumber(hKey, "Use SSL", 0);
    // --context is optional and is written only when it has a non-empty value.
    if (ok && !values["--context"].empty())
        ok = WriteText(hKey, "Context", values["--context"]);
    RegCloseKey(hKey);
    SecureZeroMemory(digest, sizeof(digest));
    if (!ok)
        fputs("parchost configure: a setting could not be written\n", stderr);
    else
        printf("configure: %s on %s:%ld\n", values["--user"].c_str(), values["--server"].c_str(), port);
    return ok;
}

// A file type whose "open" command is a program that appends the opened
// file's content to a record file: a test sees that a file was opened, and
// which one, without a window. The type is registered for the life of the
// object (HKEY_CLASSES_ROOT of the test's Wine prefix).
#pragma once

#include "MessagePump.h"

#include <windows.h>

#include <string>

class CFileOpenRecorder
{
public:
    // extension with its dot (".parcopen"); the record file by Windows path.
    CFileOpenRecorder(const std::string& extension, const std::string& recordPath)
        : m_extension(extension)
        , m_recordPath(recordPath)
    {
        DeleteFileA(m_recordPath.c_str());
        SetDefault(m_extension, kProgId);
        char system[MAX_PATH] = "";
        GetSystemDirectoryA(system, sizeof system);
        SetDefault(std::string(kProgId) + "\\shell\\open\\command",
                   std::string("\"") + system + "\\cmd.exe\" /c type \"%1\" >> \"" + m_recordPath + "\"");
    }
    ~CFileOpenRecorder()
    {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, m_extension.c_str());
    }

    // What the opened files held, in the order they were opened.
    std::string Recorded() const
    {
        std::string text;
        HANDLE hFile = CreateFileA(m_recordPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                   OPEN_EXISTING, 0, NULL);
        if (hFile == INVALID_HANDLE_VALUE)
            return text;
        char buffer[256];
        DWORD dwRead = 0;
        while (ReadFile(hFile, buffer, sizeof buffer, &dwRead, NULL) && dwRead > 0)
            text.append(buffer, dwRead);
        CloseHandle(hFile);
        return text;
    }
    // Waits until the record holds that text.
    bool WaitForRecorded(const std::string& expected, DWORD timeoutMs = 20000) const
    {
        return PumpUntil([&] { return Recorded() == expected; }, timeoutMs);
    }

private:
    static constexpr const char* kProgId = "ParcelaneTest.OpenRecorder";

    static void SetDefault(const std::string& key, const std::string& value)
    {
        HKEY hKey = NULL;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &hKey, NULL) != ERROR_SUCCESS)
            return;
        RegSetValueExA(hKey, NULL, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
        RegCloseKey(hKey);
    }

    std::string m_extension;
    std::string m_recordPath;
};

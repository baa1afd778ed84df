/*
 * Test fixture that points the application's cache root and catalogue path at a temporary folder
 * while each test runs, and helpers that translate between the CP1252 text the tests write and the
 * UTF-8 bytes the catalogue file holds. SetUp sets both paths under the session lock and turns the
 * save pause off, remembering the old pause; TearDown restores the pause and clears the paths.
 * ReadCatalog makes saved text comparable with literal expectations by converting it back to
 * CP1252, replacing every time value with "T" and dropping trailing line breaks.
 */
#include "CatalogTest.h"
#include "CatalogFile.h"

std::string Utf8(const std::string& cp1252)
{
    std::wstring wide;
    for (unsigned char c : cp1252)
    {
        WCHAR w = 0;
        // Each byte is decoded on its own, so one input byte always yields exactly one UTF-16 unit
        // (zero if the conversion fails).
        MultiByteToWideChar(1252, 0, (const char*)&c, 1, &w, 1);
        wide += (wchar_t)w;
    }
    // First call only measures the UTF-8 length; the second fills a buffer of exactly that size.
    int n = WideCharToMultiByte(CP_UTF8, 0, (LPCWSTR)wide.c_str(), (int)wide.size(), NULL, 0, NULL, NULL);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, (LPCWSTR)wide.c_str(), (int)wide.size(), &out[0], n, NULL, NULL);
    return out;
}

namespace
{
std::string Cp1252(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), NULL, 0);
    std::vector<WCHAR> wide(n + 1);
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), wide.data(), n);
    std::string out;
    for (int i = 0; i < n; i++)
    {
        char c = '?';
        // The five bytes that Windows-1252 leaves unassigned come back as
        // the C1 controls of the same value.
        if (wide[i] >= 0x80 && wide[i] <= 0x9F)
        {
            WCHAR w = 0;
            char b = (char)wide[i];
            MultiByteToWideChar(1252, 0, &b, 1, &w, 1);
            // A C1 code point is written back as its raw byte only when CP1252 decodes that byte
            // to the same code point; any other code point goes through the normal conversion
            // below.
            if (w == wide[i])
            {
                out += b;
                continue;
            }
        }
        // Code points that CP1252 cannot hold come out as the default '?', which c already holds
        // if the conversion writes nothing.
        WideCharToMultiByte(1252, 0, &wide[i], 1, &c, 1, NULL, NULL);
        out += c;
    }
    return out;
}
} // namespace

void CatalogTest::SetUp()
{
    ASSERT_TRUE(m_dir.IsValid());
    m_catalog = m_dir.Win("Parcelane.xml");
    // The application's paths are read by the catalogue code under this lock, so they are set
    // under it too.
    CSingleLock lock(&theApp.m_csSession, TRUE);
    theApp.m_strCacheRoot = m_dir.WinPath().c_str();
    theApp.m_strCatalogPath = m_catalog.c_str();
    // A zero pause lets each save run without waiting; TearDown puts back the returned value.
    m_dwOldPause = SetCatalogSavePause(0);
}

void CatalogTest::TearDown()
{
    SetCatalogSavePause(m_dwOldPause);
    CSingleLock lock(&theApp.m_csSession, TRUE);
    theApp.m_strCacheRoot.Empty();
    theApp.m_strCatalogPath.Empty();
}

void CatalogTest::WriteCatalog(const std::string& cp1252Xml)
{
    ASSERT_TRUE(m_dir.WriteFile("Parcelane.xml", Utf8(cp1252Xml)));
}

std::string CatalogTest::ReadCatalog() const
{
    std::string text = Cp1252(RawCatalog());
    // Times are "now": only their presence is checked.
    for (size_t pos = 0; (pos = text.find(" time=\"", pos)) != std::string::npos;)
    {
        // 7 is the length of ` time="`, so start is the first character of the value; for example
        // ` time="1700000000"` becomes ` time="T"`, and the search resumes inside the shortened
        // value.
        size_t start = pos + 7;
        size_t end = text.find('"', start);
        if (end == std::string::npos)
            break;
        text.replace(start, end - start, "T");
        pos = start;
    }
    // Saved files may end with a line break that the expected strings built by the tests do not
    // have.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string CatalogTest::Cache(const std::string& relative) const
{
    return m_dir.Win(relative);
}

void CatalogTest::MakeFile(const std::string& relative, const std::string& content)
{
    ASSERT_TRUE(m_dir.WriteFile(relative, content));
}

void CatalogTest::MakeFolder(const std::string& relative)
{
    // A folder that already exists counts as success; the parent folder must already exist, since
    // CreateDirectoryA creates only the last level.
    ASSERT_TRUE(CreateDirectoryA(m_dir.Win(relative).c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS);
}

// Fixture of the catalogue tests: a temporary cache root with its catalogue
// file, set as the application's paths, and helpers to write and read it.
#pragma once

#include "WinTest.h"
#include "CNSFApp.h"

#include <string>
#include <vector>

// The application object of the test program.
extern CNSFApp theApp;

// CP1252 text as UTF-8 (what the saved catalogue holds without a declaration).
std::string Utf8(const std::string& cp1252);

class CatalogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the catalogue file; the text is CP1252 and is stored as UTF-8.
    void WriteCatalog(const std::string& cp1252Xml);
    // The catalogue file's text as CP1252, its time="..." values as "T".
    std::string ReadCatalog() const;
    // The raw bytes of the catalogue file.
    std::string RawCatalog() const { return m_dir.ReadFile("Parcelane.xml"); }

    // Windows path of an item below the cache root ("Docs\\a.txt").
    std::string Cache(const std::string& relative) const;
    // A file (with its folders) below the cache root.
    void MakeFile(const std::string& relative, const std::string& content = "");
    void MakeFolder(const std::string& relative);

    CTempDir m_dir;
    std::string m_catalog; // Windows path of the catalogue file
    DWORD m_dwOldPause = 0;
};

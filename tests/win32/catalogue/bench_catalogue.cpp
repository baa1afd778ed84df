// Benchmark of the catalogue accessors: catalogues of 1,000, 10,000 and
// 20,000 files (20 files per folder), the time to list one folder's children
// and to add one file, with and without the pause before every save; and
// the listing of one folder of 5,000 children (target: under 200 ms).
//
// Run by scripts/bench-catalogue.sh; not a test.
#include "CNSFApp.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"
#include "CCatalogDocument.h"

#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>

extern CNSFApp theApp;

namespace
{
const int kRounds = 7;
const double kListTargetMs = 200.0;

double NowMs()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * (double)now.QuadPart / (double)frequency.QuadPart;
}

double Fastest(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.front();
}

std::string Element(const char* tag, const std::string& name, int size, bool close)
{
    char text[512];
    snprintf(text, sizeof text,
             "<%s name=\"%s\" displayname=\"%s\" publicurl=\"\" size=\"%d\" time=\"1700000000\" live=\"false\" "
             "accesstype=\"0\" sharedtome=\"false\"%s>",
             tag, name.c_str(), name.c_str(), size, close ? "/" : "");
    return text;
}

// nFolders folders of nFilesPerFolder files, then nBig files in "Big".
std::string MakeCatalog(int nFolders, int nFilesPerFolder, int nBig)
{
    std::string xml = "<parcelane><folders>";
    for (int f = 0; f < nFolders; f++)
    {
        xml += Element("folder", "Folder " + std::to_string(f), 0, false);
        for (int i = 0; i < nFilesPerFolder; i++)
            xml += Element("file", "file " + std::to_string(i) + ".txt", 1000 + i, true);
        xml += "</folder>";
    }
    if (nBig)
    {
        xml += Element("folder", "Big", 0, false);
        for (int i = 0; i < nBig; i++)
            xml += Element("file", "big " + std::to_string(i) + ".dat", i, true);
        xml += "</folder>";
    }
    return xml + "</folders><jobs/></parcelane>";
}

bool WriteText(const std::string& path, const std::string& text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    BOOL ok = WriteFile(h, text.data(), (DWORD)text.size(), &n, NULL) && n == text.size();
    CloseHandle(h);
    return ok != FALSE;
}

double ListMs(const char* folder, int expected)
{
    std::vector<double> samples;
    for (int r = 0; r < kRounds; r++)
    {
        CCatalogChildList children;
        double start = NowMs();
        ListCatalogFolder(folder, children);
        samples.push_back(NowMs() - start);
        if (children.GetCount() != expected)
            fprintf(stderr, "listing %s: %d children, expected %d\n", folder, (int)children.GetCount(), expected);
        FreeCatalogChildren(children);
    }
    return Fastest(samples);
}

// The part of every access that grows with the file: the DOM's load.
double LoadMs(const std::string& catalog)
{
    std::vector<double> samples;
    for (int r = 0; r < kRounds; r++)
    {
        double start = NowMs();
        CCatalogDocument doc;
        doc.LoadFile(catalog.c_str());
        samples.push_back(NowMs() - start);
    }
    return Fastest(samples);
}

double AddMs(const std::string& root, const char* folder, int rounds, int& serial)
{
    std::vector<double> samples;
    for (int r = 0; r < rounds; r++)
    {
        std::string path = root + "\\" + folder + "\\added " + std::to_string(serial++) + ".txt";
        double start = NowMs();
        AddCatalogPath(path.c_str());
        samples.push_back(NowMs() - start);
    }
    return Fastest(samples);
}
} // namespace

int main()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string root = std::string(temp) + "parc-bench-catalogue";
    CreateDirectoryA(root.c_str(), NULL);
    std::string catalog = root + "\\" NSF_CATALOG_FILE_NAME;
    theApp.m_strCacheRoot = root.c_str();
    theApp.m_strCatalogPath = catalog.c_str();
    // As on Explorer's thread and the job threads, which keep OLE initialised:
    // each access's own initialisation only counts up and down.
    OleInitialize(NULL);

    printf("Catalogue benchmark (fastest of %d runs, as the machine allows; the catalogue is loaded and saved whole by "
           "each access)\n\n",
           kRounds);
    printf("%8s %8s %10s %12s %12s %14s %14s\n", "files", "folders", "file size", "load only", "list 20",
           "add, no pause", "add, 100 ms");
    int serial = 0;
    const int sizes[] = {1000, 10000, 20000};
    for (int nFiles : sizes)
    {
        int nFolders = nFiles / 20;
        std::string xml = MakeCatalog(nFolders, 20, 0);
        if (!WriteText(catalog, xml))
        {
            fprintf(stderr, "cannot write %s\n", catalog.c_str());
            return 1;
        }
        double load = LoadMs(catalog);
        double list = ListMs("Folder 1", 20);
        SetCatalogSavePause(0);
        double addFast = AddMs(root, "Folder 2", kRounds, serial);
        SetCatalogSavePause(100);
        double addPaused = AddMs(root, "Folder 3", 3, serial);
        printf("%8d %8d %7.1f MB %9.1f ms %9.1f ms %11.1f ms %11.1f ms\n", nFiles, nFolders, xml.size() / 1048576.0,
               load, list, addFast, addPaused);
    }

    // 10,000 files: 5,000 in one folder, the rest in 250 folders of 20.
    std::string xml = MakeCatalog(250, 20, 5000);
    WriteText(catalog, xml);
    double bigLoad = LoadMs(catalog);
    double big = ListMs("Big", 5000);
    printf(
        "\nlist a folder of 5,000 children (10,000 files): %.1f ms, of which %.1f ms load (target under %.0f ms: %s)\n",
        big, bigLoad, kListTargetMs, big < kListTargetMs ? "met" : "MISSED");
    OleUninitialize();

    // A thread without COM of its own loads the XML component at every access.
    WriteText(catalog, MakeCatalog(500, 20, 0));
    printf("list 20 children (10,000 files) on a thread without COM: %.1f ms\n", ListMs("Folder 1", 20));

    DeleteFileA(catalog.c_str());
    RemoveDirectoryA(root.c_str());
    return 0;
}

// Benchmark of the catalogue accessors: catalogues of 1,000, 10,000 and
// 20,000 files (20 files per folder), the time to list one folder's children
// unchanged since the last access and after another process's save, and to
// add one file, with and without the pause before every save; the listing
// of one folder of 5,000 children and its opening as a host opens a folder
// (enumeration, attributes and display names of every child, then their
// icons); a folder of 5,000 subfolders opened the same way. Each goal's
// ratio is printed with "met" or "MISSED".
//
// The two sides of a ratio are measured in turn, so that a change in the
// machine's load between them does not pass for one of the code: the adds
// to each size in rounds over all sizes, each opening after a listing.
//
// Run by scripts/bench-catalogue.sh; not a test.
#include "CNSFApp.h"
#include "CNSFShellFolder.h"
#include "CCatalogCache.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"
#include "CCatalogDocument.h"
#include "CItemIdManager.h"

#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>

extern CNSFApp theApp;

namespace
{
const int kRounds = 7;
const int kOpenRounds = 15;
const int kAddBlocks = 3;    // rounds over all sizes
const int kAddsPerBlock = 7; // the add's median of these of every block
const double kListTargetMs = 200.0;
const double kListRatioGoal = 2.0; // 20 children of 20,000 files against 1,000, unchanged
const double kOpenRatioGoal = 2.0; // a folder's opening against its listing
const double kAddRatioGoal = 5.0;  // adding to 20,000 files against 1,000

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

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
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

// As another process's save leaves it: the file replaced, so that the next
// access must load it again.
void SaveAsAnotherProcess(const std::string& catalog)
{
    CCatalogDocument doc;
    doc.LoadFile(catalog.c_str());
    doc.SaveFile(catalog.c_str());
}

// bChanged: each listing follows a save of the file that this process did
// not make; else the file is unchanged since the access before.
double ListMs(const char* folder, int expected, bool bChanged = false)
{
    std::vector<double> samples;
    CCatalogChildList warm;
    ListCatalogFolder(folder, warm);
    FreeCatalogChildren(warm);
    // A listing of an unchanged file is short: more of them, so that the
    // fastest stands for the listing rather than for the machine's load.
    int nRounds = bChanged ? kRounds : 5 * kRounds;
    for (int r = 0; r < nRounds; r++)
    {
        if (bChanged)
            SaveAsAnotherProcess((LPCSTR)theApp.m_strCatalogPath);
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

// The adds after a few unmeasured ones (the first after a load saves the
// whole file), each added to samples: a save's cost (the write of the whole
// file and its flush to disk) varies with the disk's other traffic, so their
// median stands for the add, where the fastest of a few would stand for
// that traffic.
void AddMs(const std::string& root, const char* folder, int rounds, int& serial, std::vector<double>& samples)
{
    const int kWarmUp = 3;
    for (int r = 0; r < kWarmUp + rounds; r++)
    {
        std::string path = root + "\\" + folder + "\\added " + std::to_string(serial++) + ".txt";
        double start = NowMs();
        AddCatalogPath(path.c_str());
        if (r >= kWarmUp)
            samples.push_back(NowMs() - start);
    }
}

struct OpenTimes
{
    double listing; // of the folder, right before each opening
    double open;    // enumeration, attributes and display names
    double enumeration;
    double attributes;
    double names;
    double icons; // then the icon location of every child
    int children;
};

// The folder opened as a host opens it: its children enumerated, then of
// each its attributes and display names, one child at a time; then the
// icon of each. Each opening follows a listing of the same folder.
OpenTimes OpenMs(IShellFolder* pParent, const char* name)
{
    OpenTimes best = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 0};
    CItemIdManager ids;
    LPITEMIDLIST pidlChild = ids.Create(NSF_ITEM_FOLDER, name, name, 0, 0, FALSE, FALSE, FALSE, 0);
    IShellFolder* pFolder = NULL;
    if (FAILED(pParent->BindToObject(pidlChild, NULL, IID_IShellFolder, (void**)&pFolder)))
    {
        fprintf(stderr, "cannot bind to %s\n", name);
        ids.Free(pidlChild);
        return best;
    }
    for (int r = 0; r < kOpenRounds; r++)
    {
        CCatalogChildList listed;
        double listStart = NowMs();
        ListCatalogFolder(name, listed);
        best.listing = std::min(best.listing, NowMs() - listStart);
        FreeCatalogChildren(listed);

        std::vector<LPITEMIDLIST> children;
        double start = NowMs();
        IEnumIDList* pEnum = NULL;
        if (SUCCEEDED(pFolder->EnumObjects(NULL, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &pEnum)) && pEnum)
        {
            LPITEMIDLIST batch[64];
            ULONG nFetched = 0;
            while (pEnum->Next(64, batch, &nFetched) == S_OK || nFetched > 0)
            {
                children.insert(children.end(), batch, batch + nFetched);
                nFetched = 0;
            }
            pEnum->Release();
        }
        double enumerated = NowMs();
        for (LPITEMIDLIST pidl : children)
        {
            LPCITEMIDLIST one = pidl;
            SFGAOF attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_CANRENAME | SFGAO_CANDELETE;
            pFolder->GetAttributesOf(1, &one, &attributes);
        }
        double attributed = NowMs();
        for (LPITEMIDLIST pidl : children)
        {
            STRRET name;
            if (SUCCEEDED(pFolder->GetDisplayNameOf(pidl, SHGDN_NORMAL, &name)) && name.uType == STRRET_WSTR)
                CoTaskMemFree(name.pOleStr);
            if (SUCCEEDED(pFolder->GetDisplayNameOf(pidl, SHGDN_INFOLDER | SHGDN_FORPARSING, &name)) &&
                name.uType == STRRET_WSTR)
                CoTaskMemFree(name.pOleStr);
        }
        double opened = NowMs();
        for (LPITEMIDLIST pidl : children)
        {
            LPCITEMIDLIST one = pidl;
            IExtractIconA* pExtract = NULL;
            if (SUCCEEDED(pFolder->GetUIObjectOf(NULL, 1, &one, IID_IExtractIconA, NULL, (void**)&pExtract)))
            {
                char szFile[MAX_PATH];
                int nIndex = 0;
                UINT uFlags = 0;
                pExtract->GetIconLocation(0, szFile, sizeof szFile, &nIndex, &uFlags);
                pExtract->Release();
            }
        }
        double done = NowMs();
        best.open = std::min(best.open, opened - start);
        best.enumeration = std::min(best.enumeration, enumerated - start);
        best.attributes = std::min(best.attributes, attributed - enumerated);
        best.names = std::min(best.names, opened - attributed);
        best.icons = std::min(best.icons, done - opened);
        best.children = (int)children.size();
        for (LPITEMIDLIST pidl : children)
            ids.Free(pidl);
    }
    pFolder->Release();
    ids.Free(pidlChild);
    return best;
}

const char* Verdict(bool bMet)
{
    return bMet ? "met" : "MISSED";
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
    // The folder lists what the catalogue holds without a session.
    theApp.m_bLoggedIn = TRUE;
    // As on Explorer's thread and the job threads, which keep OLE initialised:
    // each access's own initialisation only counts up and down.
    OleInitialize(NULL);

    printf("Catalogue benchmark (fastest of %d runs as the machine allows; adds: the median of %d, %d after 3 more "
           "in each of %d rounds over the sizes)\n\n",
           kRounds, kAddBlocks * kAddsPerBlock, kAddsPerBlock, kAddBlocks);
    printf("%8s %8s %10s %12s %12s %14s %14s %14s\n", "files", "folders", "file size", "load only", "list 20",
           "list 20, saved", "add, no pause", "add, 100 ms");
    printf("%8s %8s %10s %12s %12s %14s %14s %14s\n", "", "", "", "", "", "", "(median)", "");
    int serial = 0;
    const int sizes[] = {1000, 10000, 20000};
    const int nSizes = sizeof sizes / sizeof sizes[0];
    double megabytes[nSizes], load[nSizes], list[nSizes], listSaved[nSizes], addPaused[nSizes];
    std::vector<double> adds[nSizes];
    for (int i = 0; i < nSizes; i++)
    {
        std::string xml = MakeCatalog(sizes[i] / 20, 20, 0);
        megabytes[i] = xml.size() / 1048576.0;
        if (!WriteText(catalog, xml))
        {
            fprintf(stderr, "cannot write %s\n", catalog.c_str());
            return 1;
        }
        load[i] = LoadMs(catalog);
        list[i] = ListMs("Folder 1", 20);
        listSaved[i] = ListMs("Folder 1", 20, true);
        SetCatalogSavePause(100);
        std::vector<double> paused;
        AddMs(root, "Folder 3", 3, serial, paused);
        addPaused[i] = Median(paused);
    }
    SetCatalogSavePause(0);
    for (int b = 0; b < kAddBlocks; b++)
    {
        for (int i = 0; i < nSizes; i++)
        {
            WriteText(catalog, MakeCatalog(sizes[i] / 20, 20, 0));
            AddMs(root, "Folder 2", kAddsPerBlock, serial, adds[i]);
        }
    }
    for (int i = 0; i < nSizes; i++)
    {
        printf("%8d %8d %7.1f MB %9.1f ms %9.2f ms %11.1f ms %11.1f ms %11.1f ms\n", sizes[i], sizes[i] / 20,
               megabytes[i], load[i], list[i], listSaved[i], Median(adds[i]), addPaused[i]);
    }
    double list1k = list[0], list20k = list[nSizes - 1];
    double add1k = Median(adds[0]), add20k = Median(adds[nSizes - 1]);

    // 10,000 files: 5,000 in one folder, the rest in 250 folders of 20.
    std::string xml = MakeCatalog(250, 20, 5000);
    WriteText(catalog, xml);
    double bigLoad = LoadMs(catalog);
    double big = ListMs("Big", 5000);
    CComObject<CNSFShellFolder>* pRoot = NULL;
    CComObject<CNSFShellFolder>::CreateInstance(&pRoot);
    pRoot->AddRef();
    OpenTimes bigOpen = OpenMs(pRoot, "Big");
    if (bigOpen.children != 5000)
        fprintf(stderr, "opening Big: %d children, expected 5000\n", bigOpen.children);

    // 10,000 files: 5,000 subfolders of 2 files each below one folder.
    std::string wide = "<parcelane><folders><folder name=\"Wide\" publicurl=\"\">";
    for (int f = 0; f < 5000; f++)
    {
        std::string name = "Sub " + std::to_string(f);
        wide += Element("folder", name, 0, false) + Element("file", "a.txt", 1, true) +
                Element("file", "b.txt", 2, true) + (f % 2 ? "<folder name=\"Inner\"/>" : "") + "</folder>";
    }
    wide += "</folder></folders></parcelane>";
    WriteText(catalog, wide);
    double wideList = ListMs("Wide", 5000);
    OpenTimes wideOpen = OpenMs(pRoot, "Wide");
    pRoot->Release();

    printf("\nlist a folder of 5,000 children (10,000 files): %.1f ms (a load of the file: %.1f ms)\n", big, bigLoad);
    printf("open it in a view (enumeration, attributes, names): %.1f ms (each at its fastest: enumeration %.1f ms, "
           "attributes %.1f ms, names %.1f ms); icons of its children: %.1f ms; listed before each opening: %.1f ms\n",
           bigOpen.open, bigOpen.enumeration, bigOpen.attributes, bigOpen.names, bigOpen.icons, bigOpen.listing);
    printf("list a folder of 5,000 subfolders (10,000 files): %.1f ms; open it: %.1f ms (enumeration %.1f ms, "
           "attributes %.1f ms, names %.1f ms); icons: %.1f ms\n",
           wideList, wideOpen.open, wideOpen.enumeration, wideOpen.attributes, wideOpen.names, wideOpen.icons);

    printf("\nGoals\n");
    printf("list 20 children, 20,000 files against 1,000, unchanged: %.2f x (goal within %.0f x): %s\n",
           list20k / list1k, kListRatioGoal, Verdict(list20k <= kListRatioGoal * list1k));
    printf("list a folder of 5,000 children: %.1f ms (goal under %.0f ms): %s\n", big, kListTargetMs,
           Verdict(big < kListTargetMs));
    printf("open that folder against its listing: %.2f x (goal within %.0f x): %s\n", bigOpen.open / bigOpen.listing,
           kOpenRatioGoal, Verdict(bigOpen.open <= kOpenRatioGoal * bigOpen.listing));
    printf("add a file, 20,000 files against 1,000: %.2f x (goal within %.0f x): %s\n", add20k / add1k, kAddRatioGoal,
           Verdict(add20k <= kAddRatioGoal * add1k));
    OleUninitialize();

    // A thread without COM of its own loads the XML component at every access.
    WriteText(catalog, MakeCatalog(500, 20, 0));
    printf("\nlist 20 children (10,000 files) on a thread without COM: %.2f ms\n", ListMs("Folder 1", 20));
    printf("loads of the catalogue file in the whole run: %ld\n", (long)CCatalogCache::Instance().GetLoadCount());

    DeleteFileA(catalog.c_str());
    RemoveDirectoryA(root.c_str());
    // Not past main: the module's static objects would be destroyed once
    // Wine has let the process go (see bench_sync.cpp).
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

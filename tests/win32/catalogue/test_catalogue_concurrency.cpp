// Writers on several threads go through the catalogue lock: none loses
// another's change, and a reader that takes no lock never meets a partial
// file.
#include "CatalogTest.h"
#include "CCatalogDocument.h"
#include "CCatalogFileLock.h"
#include "CatalogAccessors.h"
#include "CatalogFile.h"

#include <atomic>
#include <set>

namespace
{
const int kFilesPerThread = 40;

struct Writer
{
    std::string catalog;
    char prefix;
    static DWORD WINAPI Run(LPVOID p)
    {
        Writer* w = static_cast<Writer*>(p);
        for (int i = 0; i < kFilesPerThread; i++)
        {
            char name[32];
            snprintf(name, sizeof name, "%c%02d.txt", w->prefix, i);
            AddCatalogFile(w->catalog.c_str(), "/parcelane/folders/folder[@name=\"Docs\"]", name, "");
        }
        return 0;
    }
};

// Reads the file as another program would, sharing it fully (so that it
// does not stand in the way of a replace), and parses what it read.
struct Reader
{
    std::string catalog;
    std::atomic<bool> stop{false};
    int loads = 0;
    int failures = 0;
    static DWORD WINAPI Run(LPVOID p)
    {
        Reader* r = static_cast<Reader*>(p);
        CoInitialize(NULL);
        while (!r->stop)
        {
            HANDLE h =
                CreateFileA(r->catalog.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
            if (h == INVALID_HANDLE_VALUE)
            {
                r->failures++;
                continue;
            }
            std::string text;
            char buffer[65536];
            DWORD n = 0;
            while (ReadFile(h, buffer, sizeof buffer, &n, NULL) && n)
                text.append(buffer, n);
            CloseHandle(h);
            CCatalogDocument doc;
            // The test's names are ASCII: the bytes are the text.
            if (!doc.LoadText(text.c_str()) || !doc.SelectFirst("/parcelane/folders/folder"))
                r->failures++;
            r->loads++;
        }
        CoUninitialize();
        return 0;
    }
};

class CatalogConcurrencyTest : public CatalogTest
{
};

TEST_F(CatalogConcurrencyTest, TwoWritersLoseNoEntryAndReadersSeeWholeFiles)
{
    // A pause inside the lock widens the window between load and save.
    SetCatalogSavePause(2);
    WriteCatalog("<parcelane><folders><folder name=\"Docs\"/></folders><jobs/></parcelane>");

    Writer writers[2] = {{m_catalog, 'a'}, {m_catalog, 'b'}};
    Reader reader;
    reader.catalog = m_catalog;
    // A COM error report would wait for the user: the driver closes it and
    // the test fails instead.
    CDialogDriver driver;
    HANDLE hReader = CreateThread(NULL, 0, Reader::Run, &reader, CREATE_SUSPENDED, NULL);
    HANDLE hWriters[2];
    for (int i = 0; i < 2; i++)
        hWriters[i] = CreateThread(NULL, 0, Writer::Run, &writers[i], CREATE_SUSPENDED, NULL);
    for (HANDLE h : {hReader, hWriters[0], hWriters[1]})
    {
        driver.HookThread(GetThreadId(h));
        ResumeThread(h);
    }
    WaitForMultipleObjects(2, hWriters, TRUE, INFINITE);
    reader.stop = true;
    WaitForSingleObject(hReader, INFINITE);
    for (HANDLE h : hWriters)
        CloseHandle(h);
    CloseHandle(hReader);

    CCatalogChildList children;
    ListCatalogFolder("Docs", children);
    std::set<std::string> names;
    for (POSITION pos = children.GetHeadPosition(); pos;)
        names.insert((LPCSTR)children.GetNext(pos)->strName);
    FreeCatalogChildren(children);
    EXPECT_EQ(2u * kFilesPerThread, names.size());
    EXPECT_EQ(1u, names.count("a00.txt"));
    EXPECT_EQ(1u, names.count("b39.txt"));
    EXPECT_NE(std::string::npos, ReadCatalog().find("<jobs/>"));

    EXPECT_GT(reader.loads, 0);
    EXPECT_EQ(0, reader.failures) << "of " << reader.loads << " loads";
}
} // namespace

namespace
{
// Takes the file's lock on its own thread, tells it holds it, and then
// leaves it when told, or ends its thread still holding it.
struct LockHolder
{
    std::string catalog;
    bool bLeave;
    HANDLE hHeld;
    HANDLE hGo;
    BOOL bWasHeld = FALSE;
    static DWORD WINAPI Run(LPVOID p)
    {
        LockHolder* h = static_cast<LockHolder*>(p);
        CCatalogFileLock* pLock = new CCatalogFileLock(h->catalog.c_str());
        h->bWasHeld = pLock->IsHeld();
        SetEvent(h->hHeld);
        WaitForSingleObject(h->hGo, INFINITE);
        if (h->bLeave)
            delete pLock;
        // else the thread ends as a crashed holder would: the lock abandoned.
        return 0;
    }
};
} // namespace

// The lock's handle is the process's one for the file, used again by every
// access: it still shuts out every other thread while held, leaves nothing
// behind once left, and a holder whose thread ended passes it on.
TEST_F(CatalogConcurrencyTest, TheFileLockShutsOutOtherThreadsAndPassesOnWhenItsHolderLeavesOrEnds)
{
    std::string other = Cache("other.xml");
    for (bool bLeave : {true, false})
    {
        LockHolder holder;
        holder.catalog = m_catalog;
        holder.bLeave = bLeave;
        holder.hHeld = CreateEventA(NULL, TRUE, FALSE, NULL);
        holder.hGo = CreateEventA(NULL, TRUE, FALSE, NULL);
        HANDLE hThread = CreateThread(NULL, 0, LockHolder::Run, &holder, 0, NULL);
        ASSERT_TRUE(hThread != NULL);
        ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(holder.hHeld, 60000));
        EXPECT_TRUE(holder.bWasHeld) << bLeave;
        {
            CCatalogFileLock busy(m_catalog.c_str(), CCatalogFileLock::CATALOG_FILE, 0);
            EXPECT_FALSE(busy.IsHeld()) << bLeave;
            CCatalogFileLock another(other.c_str(), CCatalogFileLock::CATALOG_FILE, 0);
            EXPECT_TRUE(another.IsHeld()) << bLeave;
        }
        SetEvent(holder.hGo);
        ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(hThread, 60000));
        {
            CCatalogFileLock after(m_catalog.c_str(), CCatalogFileLock::CATALOG_FILE, 0);
            EXPECT_TRUE(after.IsHeld()) << bLeave;
        }
        // Left again by this thread: free for the next round's holder.
        CloseHandle(hThread);
        CloseHandle(holder.hHeld);
        CloseHandle(holder.hGo);
    }
}

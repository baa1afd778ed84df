// The real module, loaded and freed by this program: a session started in
// it through ShellInterface runs its worker threads, and unloading the
// module stops and joins them.
#include "WinTest.h"

#include "ServiceControl.h"
#include "ServiceSettings.h"

#include "IShellInterface.h"

#include <tlhelp32.h>

#include <set>
#include <string>

namespace
{
std::string ModulePath()
{
    return ProgramFolder() + "Parcelane.dll.so";
}

std::set<DWORD> Threads()
{
    std::set<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId())
            ids.insert(te.th32ThreadID);
    CloseHandle(snap);
    return ids;
}

typedef HRESULT(WINAPI* PFN_GETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);

class UnloadTest : public ParcelaneRegistryTest
{
};

TEST_F(UnloadTest, UnloadingTheModuleStopsAndJoinsItsWorkerThreads)
{
    if (ServiceControl::Port() == 0)
        GTEST_SKIP() << "run through scripts/with-service.sh";
    CTempDir install("parc-install");
    ASSERT_TRUE(install.WriteFile("alice\\Parcelane.xml", "<parcelane><folders/></parcelane>"));
    SetInstallFolder(install.WinPath());
    WriteServiceSettings();
    WriteSetting("User Name", "alice");
    WriteSetting("Password", "5ebe2294ecd0e0f08eab7690d2a6ee69");
    WriteSetting("Auto Login", 1);

    std::set<DWORD> before = Threads();
    HMODULE dll = LoadLibraryA(ModulePath().c_str());
    ASSERT_TRUE(dll != NULL);
    PFN_GETCLASSOBJECT getClassObject =
        reinterpret_cast<PFN_GETCLASSOBJECT>(reinterpret_cast<void (*)()>(GetProcAddress(dll, "DllGetClassObject")));
    ASSERT_TRUE(getClassObject != NULL);
    IClassFactory* factory = NULL;
    ASSERT_EQ(S_OK, getClassObject(__uuidof(IShellInterface), IID_IClassFactory, (void**)&factory));
    IShellInterface* shell = NULL;
    ASSERT_EQ(S_OK, factory->CreateInstance(NULL, __uuidof(IShellInterface), (void**)&shell));
    CStringArray none;
    {
        CDialogDriver driver;    // no window may appear
        shell->LinkItems(&none); // starts the session: login, threads
    }
    shell->Release();
    factory->Release();

    std::set<DWORD> running = Threads();
    std::set<HANDLE> started;
    for (DWORD id : running)
        if (!before.count(id))
            started.insert(OpenThread(SYNCHRONIZE, FALSE, id));
    ASSERT_GE(started.size(), 3u) << "the three worker threads";

    // The detach holds the loader lock: the threads leave their loops and
    // the module's code then, and end as soon as the unload is over.
    DWORD start = GetTickCount();
    ASSERT_TRUE(FreeLibrary(dll));
    EXPECT_LT(GetTickCount() - start, 5000u) << "the unload waited for threads that did not stop";
    for (HANDLE h : started)
    {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 5000)) << "a worker thread outlived the module";
        CloseHandle(h);
    }
    RemoveInstallFolder();
}
} // namespace

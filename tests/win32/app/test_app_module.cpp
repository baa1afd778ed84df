// Parcelane.dll.so as a COM server: loading it, its class objects, and the
// registry entries each of its scripts writes and removes in the prefix.
#include "WinTest.h"

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace
{
const char kFolder[] = "{5FCD4425-CA3A-48F4-A57C-B8A75C32ACB1}";
const char kView[] = "{9AE7D328-3BBF-471A-9439-ADDA0F16390F}";
const char kPropSheet[] = "{3B3256E4-49DF-11D3-8229-0080AE509060}";
const char kContextMenu[] = "{8AB81E72-CB2F-11D3-8D3B-AC2F34F1FA4D}";
const char kShellInterface[] = "{9C2A9971-EB61-48BB-9E1C-37D1793228C5}";
const char* const kClasses[] = {kFolder, kView, kPropSheet, kContextMenu, kShellInterface};

const char kWindows[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const std::string kNameSpace = std::string(kWindows) + "\\Explorer\\MyComputer\\NameSpace";
const std::string kApproved = std::string(kWindows) + "\\Shell Extensions\\Approved";

typedef HRESULT(WINAPI* PFN_NOARGS)();
typedef HRESULT(WINAPI* PFN_GETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);

template <typename F> F Export(HMODULE module, const char* name)
{
    // The detour through a plain function pointer type turns GetProcAddress's FARPROC into F; a
    // missing export gives a null F, which every caller tests before calling it.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string ModulePath()
{
    // The module lies in the program's own folder under its .so name, the name the registration
    // test expects to find in InProcServer32.
    return ProgramFolder() + "Parcelane.dll.so";
}

CLSID ToClsid(const char* text)
{
    WCHAR wide[64];
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64);
    CLSID clsid = CLSID_NULL;
    // The HRESULT is ignored: text that does not parse leaves CLSID_NULL, which then goes to the
    // module unchanged.
    CLSIDFromString(wide, &clsid);
    return clsid;
}

std::vector<BYTE> ReadBinary(HKEY root, const std::string& key, const char* name)
{
    BYTE buffer[64];
    DWORD size = sizeof buffer, type = 0;
    // Any failure, whether the value is missing, not REG_BINARY or longer than 64 bytes, gives an
    // empty vector, so the comparison with expected bytes fails.
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_BINARY, &type, buffer, &size) != ERROR_SUCCESS)
        return {};
    return std::vector<BYTE>(buffer, buffer + size);
}

std::string ClassKey(const char* clsid)
{
    return std::string("CLSID\\") + clsid;
}

class ModuleTest : public ::testing::Test
{
protected:
    // Runs once for the suite: COM is initialised on the test thread for the creation test's
    // CoCreateInstance, and every test talks to the same loaded module and its class factories.
    static void SetUpTestSuite()
    {
        CoInitialize(NULL);
        // A failed load leaves s_module null; SetUp then fails each test with the path instead of
        // letting Export run on a null module.
        s_module = LoadLibraryA(ModulePath().c_str());
    }
    static void TearDownTestSuite()
    {
        if (s_module)
        {
            // Unregisters once more so the suite leaves none of its entries in the prefix,
            // whatever the last test left; the module itself is not freed.
            PFN_NOARGS unreg = Export<PFN_NOARGS>(s_module, "DllUnregisterServer");
            if (unreg)
                unreg();
        }
        CoUninitialize();
    }

    void SetUp() override { ASSERT_TRUE(s_module != NULL) << "cannot load " << ModulePath(); }

    HRESULT Call(const char* name)
    {
        PFN_NOARGS fn = Export<PFN_NOARGS>(s_module, name);
        EXPECT_TRUE(fn != NULL) << name;
        // EXPECT rather than ASSERT: a missing export marks the test failed but still returns
        // E_FAIL, so the caller's own check of the HRESULT reports as well.
        return fn ? fn() : E_FAIL;
    }
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv)
    {
        PFN_GETCLASSOBJECT fn = Export<PFN_GETCLASSOBJECT>(s_module, "DllGetClassObject");
        EXPECT_TRUE(fn != NULL);
        return fn ? fn(clsid, iid, ppv) : E_FAIL;
    }

    static HMODULE s_module;
};
HMODULE ModuleTest::s_module = NULL;

TEST_F(ModuleTest, StaysLoadedWhateverIsAlive)
{
    EXPECT_EQ(S_FALSE, Call("DllCanUnloadNow"));
}

TEST_F(ModuleTest, ServesItsFiveClassesAndNoOther)
{
    // pv starts non-null so the check below proves the module cleared the out pointer when it
    // refused the class.
    void* pv = (void*)1;
    EXPECT_EQ(E_POINTER, GetClassObject(ToClsid(kFolder), IID_IClassFactory, NULL));
    // IID_IUnknown passed as a class identifier is a class the module does not serve.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, GetClassObject(IID_IUnknown, IID_IClassFactory, &pv));
    EXPECT_EQ(NULL, pv);

    for (const char* clsid : kClasses)
    {
        IClassFactory* first = NULL;
        IClassFactory* second = NULL;
        ASSERT_EQ(S_OK, GetClassObject(ToClsid(clsid), IID_IClassFactory, (void**)&first)) << clsid;
        ASSERT_EQ(S_OK, GetClassObject(ToClsid(clsid), IID_IClassFactory, (void**)&second)) << clsid;
        // Both requests give the same pointer, so each class has one factory; each request still
        // adds a reference, hence the two Releases below.
        EXPECT_EQ(first, second) << clsid << ": one class factory per class";

        IUnknown* object = NULL;
        ASSERT_EQ(S_OK, first->CreateInstance(NULL, IID_IUnknown, (void**)&object)) << clsid;
        // Starts non-null like pv above; the created object answers IUnknown but not IDispatch.
        IUnknown* dispatch = (IUnknown*)1;
        EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IDispatch, (void**)&dispatch)) << clsid;
        object->Release();
        second->Release();
        first->Release();
    }
    // Even with every object and factory released the module keeps refusing to be unloaded.
    EXPECT_EQ(S_FALSE, Call("DllCanUnloadNow"));
}

TEST_F(ModuleTest, RegistrationWritesEveryScriptsKeys)
{
    // Unregistering first means the checks below see what this registration wrote, not what an
    // earlier run left behind.
    Call("DllUnregisterServer");
    ASSERT_EQ(S_OK, Call("DllRegisterServer"));

    // Script 101: the folder class, its project key and the shell entries.
    const std::string folder = ClassKey(kFolder);
    EXPECT_EQ("Parcelane v0.7", ReadString(HKEY_CLASSES_ROOT, folder, NULL));
    EXPECT_EQ("Item in Parcelane", ReadString(HKEY_CLASSES_ROOT, folder, "InfoTip"));
    std::string server = ReadString(HKEY_CLASSES_ROOT, folder + "\\InProcServer32", NULL);
    // server is reused below: every other class must name the very same file in its InprocServer32
    // key.
    EXPECT_NE(std::string::npos, server.find(".so")) << server << " is not the loadable module";
    EXPECT_EQ("Apartment", ReadString(HKEY_CLASSES_ROOT, folder + "\\InProcServer32", "ThreadingModel"));
    EXPECT_EQ("", ReadString(HKEY_CLASSES_ROOT, folder + "\\InProcServer32", "LoadWithoutCOM"));
    // The folder icon, from a module the host reads icons from (it reads
    // none from the module's .so file), named by its resource number: the
    // folder's number is the same everywhere, its place among the icons
    // is not.
    std::string icon = ReadString(HKEY_CLASSES_ROOT, folder + "\\DefaultIcon", NULL);
    EXPECT_EQ("shell32.dll,-4", icon);
    HICON hLarge = NULL;
    // A negative index makes ExtractIconExA look the icon up by resource id, so it returns 1 only
    // if shell32.dll holds an icon with id 4.
    EXPECT_EQ(1u, ExtractIconExA("shell32.dll", -4, &hLarge, NULL, 1)) << icon;
    if (hLarge)
        DestroyIcon(hLarge);
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x01, 0x00, 0xF0}),
              ReadBinary(HKEY_CLASSES_ROOT, folder + "\\ShellFolder", "Attributes"));
    EXPECT_EQ("", ReadString(HKEY_CLASSES_ROOT, folder + "\\ShellFolder", "wantsFORPARSING"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, folder + "\\ShellEx\\ContextMenuHandlers\\" + kContextMenu));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, folder + "\\ShellEx\\PropertySheetHandlers\\" + kPropSheet));
    EXPECT_EQ("Parcelane v0.7", ReadString(HKEY_CLASSES_ROOT, "Parcelane", NULL));
    // The project key points back to the folder class, and its explore and open verbs start
    // Explorer rooted at that class with %1 as the path.
    EXPECT_EQ(kFolder, ReadString(HKEY_CLASSES_ROOT, "Parcelane\\CLSID", NULL));
    EXPECT_EQ(std::string("explorer /e,/root,") + kFolder + ",%1",
              ReadString(HKEY_CLASSES_ROOT, "Parcelane\\Shell\\explore\\Command", NULL));
    EXPECT_EQ(std::string("explorer /root,") + kFolder + ",%1",
              ReadString(HKEY_CLASSES_ROOT, "Parcelane\\Shell\\open\\Command", NULL));
    // The NameSpace key puts the folder into the computer's view and the Approved value admits the
    // class as a shell extension; both carry the display name.
    EXPECT_EQ("Parcelane v0.7", ReadString(HKEY_LOCAL_MACHINE, kNameSpace + "\\" + kFolder, NULL));
    EXPECT_EQ("Parcelane v0.7", ReadString(HKEY_LOCAL_MACHINE, kApproved, kFolder));

    // Script 103: the view class.
    EXPECT_EQ("NSFShellView2 Class", ReadString(HKEY_CLASSES_ROOT, ClassKey(kView), NULL));
    // The other classes use InprocServer32, the folder InProcServer32; registry key names ignore
    // case, so both spellings reach keys of the same kind.
    EXPECT_EQ(server, ReadString(HKEY_CLASSES_ROOT, ClassKey(kView) + "\\InprocServer32", NULL));
    EXPECT_EQ("Apartment", ReadString(HKEY_CLASSES_ROOT, ClassKey(kView) + "\\InprocServer32", "ThreadingModel"));

    // Script 221: the root context menu.
    EXPECT_EQ("DLLRegShlExt Class", ReadString(HKEY_CLASSES_ROOT, ClassKey(kContextMenu), NULL));
    EXPECT_EQ(server, ReadString(HKEY_CLASSES_ROOT, ClassKey(kContextMenu) + "\\InprocServer32", NULL));

    // Script 223: the root property sheet, also below the project key.
    EXPECT_EQ("Parcelane Property Sheet", ReadString(HKEY_CLASSES_ROOT, ClassKey(kPropSheet), NULL));
    EXPECT_EQ(server, ReadString(HKEY_CLASSES_ROOT, ClassKey(kPropSheet) + "\\InprocServer32", NULL));
    EXPECT_EQ("", ReadString(HKEY_CLASSES_ROOT, std::string("Parcelane\\ShellEx\\PropertySheetHandlers\\") + kPropSheet,
                             NULL));
    EXPECT_EQ("Parcelane Property Sheet", ReadString(HKEY_LOCAL_MACHINE, kApproved, kPropSheet));

    // Script 244: ShellInterface.
    EXPECT_EQ("Parcelane Shell Interface", ReadString(HKEY_CLASSES_ROOT, ClassKey(kShellInterface), NULL));
    EXPECT_EQ(server, ReadString(HKEY_CLASSES_ROOT, ClassKey(kShellInterface) + "\\InprocServer32", NULL));
}

TEST_F(ModuleTest, RegisteredClassesAreCreatableThroughCom)
{
    // Registration comes first because CoCreateInstance finds the module through the
    // InprocServer32 key under each class.
    ASSERT_EQ(S_OK, Call("DllRegisterServer"));
    for (const char* clsid : kClasses)
    {
        IUnknown* object = NULL;
        EXPECT_EQ(S_OK, CoCreateInstance(ToClsid(clsid), NULL, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&object))
            << clsid;
        if (object)
            object->Release();
    }
}

TEST_F(ModuleTest, UnregistrationRemovesWhatRegistrationWrote)
{
    ASSERT_EQ(S_OK, Call("DllRegisterServer"));
    ASSERT_EQ(S_OK, Call("DllUnregisterServer"));

    // Removal takes the project key and each class key themselves, not only their values.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Parcelane"));
    for (const char* clsid : kClasses)
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(clsid))) << clsid;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace + "\\" + kFolder));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kApproved, kFolder));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kApproved, kPropSheet));

    // What the scripts only walk through stays.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpace));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kApproved));

    // Unregistering twice is no failure.
    EXPECT_EQ(S_OK, Call("DllUnregisterServer"));
}
} // namespace

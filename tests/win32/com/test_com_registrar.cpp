// The registrar's scripts against a scratch key below HKCU.
#include "WinTest.h"

#include <windows.h>

#include "CRegParser.h"

#include <string>

namespace
{

// Scratch key below HKCU; kScript reaches it through NoRemove keys, and each test deletes the
// whole tree before and after.
const char kRoot[] = "Software\\ParcelaneComTestRegistrar";

std::string Key(const std::string& relative)
{
    // An empty path names kRoot itself; "Plain\\CLSID" becomes kRoot\Plain\CLSID.
    return relative.empty() ? std::string(kRoot) : std::string(kRoot) + "\\" + relative;
}

bool KeyExists(const std::string& relative)
{
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Key(relative).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// "<missing>" when there is no such value.
std::string Value(const std::string& relative, const char* name, DWORD* type = NULL)
{
    // Strings come back as text and every other type as uppercase hex of the stored bytes, so the
    // DWORD 42 reads 2A000000; RRF_NOEXPAND returns expandable strings as stored.
    BYTE buffer[512];
    DWORD size = sizeof buffer, t = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, Key(relative).c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &t, buffer, &size) !=
        ERROR_SUCCESS)
        return "<missing>";
    if (type)
        *type = t;
    if (t == REG_SZ)
        return std::string((const char*)buffer);
    std::string hex;
    for (DWORD i = 0; i < size; i++)
    {
        char two[3];
        // Three bytes hold two hex digits and the terminator.
        snprintf(two, sizeof two, "%02X", buffer[i]);
        hex += two;
    }
    return hex;
}

void Create(const std::string& relative)
{
    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, Key(relative).c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h, NULL));
    RegCloseKey(h);
}

void SetString(const std::string& relative, const char* name, const char* text)
{
    // The size includes the terminating zero, as REG_SZ data must.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueA(HKEY_CURRENT_USER, Key(relative).c_str(), name, REG_SZ, text, (DWORD)strlen(text) + 1));
}

class Registrar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting first clears anything a run that ended early left behind.
        RegDeleteTreeA(HKEY_CURRENT_USER, kRoot);
        Create("");
        parser.AddReplacement("CLSID", "{11111111-2222-3333-4444-555555555555}");
        // The replacements carry quotes, braces and percent signs to show that replaced text is
        // written literally, not parsed as script.
        parser.AddReplacement("MODULE", "Z:\\it's here\\x.dll.so");
        parser.AddReplacement("Description", "Odd 'text' with {braces} and 100%");
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kRoot); }

    CRegParser parser;
};

// The shape of the scripts our modules register with.
const char kScript[] = R"(HKCU
{
	NoRemove Software
	{
		NoRemove ParcelaneComTestRegistrar
		{
			Plain = s '%DESCRIPTION%'
			{
				CLSID = s '%CLSID%'
			}
			ForceRemove %CLSID% = s 'Class'
			{
				val InfoTip = s '%description%'
				InprocServer32 = s '%MODULE%'
				{
					val ThreadingModel = s 'Apartment'
					val Empty = s ''
				}
				ShellFolder
				{
					val Attributes = b '000100F0'
					val Decimal = d '42'
					val Hex = d '0x10'
				}
				'Shell Command' = s 'explorer /root,%CLSID%,%%1 ''quoted'''
			}
			NoRemove Approved
			{
				val %CLSID% = s 'approved'
			}
			Delete Stale
		}
	}
})";

} // namespace

TEST_F(Registrar, RegisterWritesKeysValuesAndLiteralReplacements)
{
    // Stale gets a subkey so that Delete Stale is shown to remove a key with children.
    Create("Stale\\Below");
    ASSERT_EQ(S_OK, parser.Register(kScript)) << parser.LastError();
    const std::string cls = "{11111111-2222-3333-4444-555555555555}";
    // The script writes both %DESCRIPTION% and %description%, and both rows expect the Description
    // replacement, so replacement names ignore case; %%1 yields %1 and a doubled quote yields one
    // quote.
    const struct
    {
        std::string key;
        const char* name;
        std::string value;
        DWORD type;
    } cases[] = {
        {"Plain", NULL, "Odd 'text' with {braces} and 100%", REG_SZ},
        {"Plain\\CLSID", NULL, cls, REG_SZ},
        {cls, NULL, "Class", REG_SZ},
        {cls, "InfoTip", "Odd 'text' with {braces} and 100%", REG_SZ},
        {cls + "\\InprocServer32", NULL, "Z:\\it's here\\x.dll.so", REG_SZ},
        {cls + "\\InprocServer32", "ThreadingModel", "Apartment", REG_SZ},
        {cls + "\\InprocServer32", "Empty", "", REG_SZ},
        {cls + "\\ShellFolder", "Attributes", "000100F0", REG_BINARY},
        {cls + "\\ShellFolder", "Decimal", "2A000000", REG_DWORD},
        {cls + "\\ShellFolder", "Hex", "10000000", REG_DWORD},
        {cls + "\\Shell Command", NULL, "explorer /root," + cls + ",%1 'quoted'", REG_SZ},
        {"Approved", cls.c_str(), "approved", REG_SZ},
    };
    // The d values read back little endian: 42 is 2A000000, and 0x10, which is 16, is 10000000.
    for (const auto& c : cases)
    {
        DWORD type = 0;
        EXPECT_EQ(c.value, Value(c.key, c.name, &type)) << c.key << " " << (c.name ? c.name : "(default)");
        EXPECT_EQ(c.type, type) << c.key;
    }
    EXPECT_FALSE(KeyExists("Stale"));
}

TEST_F(Registrar, ForceRemoveReplacesWhatWasThere)
{
    const std::string cls = "{11111111-2222-3333-4444-555555555555}";
    // Leftovers in the ForceRemove key, and a foreign subkey under a plain key, are set up before
    // registering.
    Create(cls + "\\Leftover");
    SetString(cls, "OldValue", "old");
    Create("Plain\\Foreign");
    ASSERT_EQ(S_OK, parser.Register(kScript)) << parser.LastError();
    EXPECT_FALSE(KeyExists(cls + "\\Leftover"));
    EXPECT_EQ("<missing>", Value(cls, "OldValue"));
    EXPECT_TRUE(KeyExists("Plain\\Foreign")); // a plain key is only opened
}

TEST_F(Registrar, UnregisterRemovesOnlyWhatTheScriptOwns)
{
    const std::string cls = "{11111111-2222-3333-4444-555555555555}";
    ASSERT_EQ(S_OK, parser.Register(kScript)) << parser.LastError();
    Create(cls + "\\AddedLater");
    SetString("Approved", "Other", "kept");
    // Unregistering walks the same script: ForceRemove keys go with all below them, plain keys
    // only when empty, NoRemove keys stay, and val entries are deleted by name.
    ASSERT_EQ(S_OK, parser.Unregister(kScript)) << parser.LastError();

    EXPECT_FALSE(KeyExists(cls));     // ForceRemove: with everything below it
    EXPECT_FALSE(KeyExists("Plain")); // plain, and nothing left below it
    EXPECT_TRUE(KeyExists(""));       // NoRemove
    EXPECT_TRUE(KeyExists("Approved"));
    EXPECT_EQ("<missing>", Value("Approved", cls.c_str())); // its val is removed
    EXPECT_EQ("kept", Value("Approved", "Other"));

    // Nothing left to remove is no failure.
    EXPECT_EQ(S_OK, parser.Unregister(kScript)) << parser.LastError();
}

TEST_F(Registrar, PlainKeyWithForeignSubkeysSurvivesUnregister)
{
    ASSERT_EQ(S_OK, parser.Register(kScript)) << parser.LastError();
    // A subkey the script never wrote keeps Plain from being deleted, while the script's own CLSID
    // subkey goes.
    Create("Plain\\Foreign");
    ASSERT_EQ(S_OK, parser.Unregister(kScript));
    EXPECT_TRUE(KeyExists("Plain\\Foreign"));
    EXPECT_FALSE(KeyExists("Plain\\CLSID"));
}

TEST_F(Registrar, KeywordsAndRootNamesIgnoreCase)
{
    // Lowercase keywords, a spelled-out root name and uppercase type letters must all parse.
    const char script[] = "hkey_current_user { noremove Software { noremove ParcelaneComTestRegistrar {"
                          " forceremove X = S 'y' { VAL N = D '7' } } } }";
    ASSERT_EQ(S_OK, parser.Register(script)) << parser.LastError();
    EXPECT_EQ("y", Value("X", NULL));
    // D '7' is a DWORD, read back as 07000000.
    EXPECT_EQ("07000000", Value("X", "N"));
}

TEST_F(Registrar, MalformedScriptsChangeNothing)
{
    // Each script starts well and breaks later: nothing of it may be written.
    const char* prefix = "HKCU { NoRemove Software { NoRemove ParcelaneComTestRegistrar { Written = s 'x' ";
    // Each tail breaks the script another way; 4294967296 is 2^32, one past the largest DWORD.
    const struct
    {
        const char* what;
        const char* tail;
    } cases[] = {
        {"missing brace", "} }"},
        {"unterminated text", "Bad = s 'open } } }"},
        {"unknown replacement", "Bad = s '%NOSUCH%' } } }"},
        {"unterminated replacement", "Bad = s '%CLSID' } } }"},
        {"unknown value type", "Bad = q 'x' } } }"},
        {"odd hex digits", "Bad { val B = b '0F0' } } } }"},
        {"bad hex digit", "Bad { val B = b '0G' } } } }"},
        {"bad number", "Bad { val D = d '12abc' } } } }"},
        {"number over 32 bits", "Bad { val D = d '4294967296' } } } }"},
        {"val without value", "Bad { val D } } } }"},
        {"unknown root", "} } } HKXX { Bad }"},
        {"value at the root", "} } } HKCU { val X = s 'y' }"},
        {"stray brace", "} } } }"},
    };
    for (const auto& c : cases)
    {
        std::string script = std::string(prefix) + c.tail;
        // A failed parse returns DISP_E_EXCEPTION with a message, and Written, which comes before
        // the fault, must be absent, so nothing is written until the whole script parses.
        EXPECT_EQ(DISP_E_EXCEPTION, parser.Register(script)) << c.what;
        EXPECT_FALSE(parser.LastError().empty()) << c.what;
        EXPECT_FALSE(KeyExists("Written")) << c.what;
    }
}

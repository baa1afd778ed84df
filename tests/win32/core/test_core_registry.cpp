// RegistryKey against the real (Wine) registry, below HKCU\Software\Parcelane.
#include "RegistryKey.h"
#include "TestRegistry.h"

#include <string>
#include <vector>

namespace
{
// Path below HKEY_CURRENT_USER that the fixture opens with creation. QueryRaw and SetRaw use the
// same path to read and plant values beside the class under test.
const char kTestKey[] = "Software\\Parcelane\\Test";

// Raw access beside the class under test, to plant and inspect values.
struct RawValue
{
    // Result of the last registry call: ERROR_SUCCESS, or the open's or the query's error, such as
    // ERROR_FILE_NOT_FOUND for a missing value.
    LONG status;
    DWORD type;
    // The value's bytes exactly as stored, including the terminator for text; empty whenever
    // status is not ERROR_SUCCESS.
    std::vector<BYTE> data;
};

// Reads a value in two calls. The first passes a NULL buffer and only reports the size; the second
// fills a buffer of that size. A missing key or value stops early with its error and no data.
RawValue QueryRaw(HKEY root, const char* path, const char* name)
{
    RawValue value{ERROR_SUCCESS, 0, {}};
    HKEY key;
    value.status = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (value.status != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    value.status = RegQueryValueExA(key, name, NULL, &value.type, NULL, &size);
    if (value.status == ERROR_SUCCESS)
    {
        value.data.resize(size);
        // size is passed in again so that it ends as the count actually written.
        value.status = RegQueryValueExA(key, name, NULL, &value.type, value.data.data(), &size);
    }
    RegCloseKey(key);
    return value;
}

// Plants a value of any type and size directly in the test key, creating the key if needed, so
// tests can store data RegistryKey would never write, such as text without a terminator. A failing
// ASSERT_EQ returns only from this void helper.
void SetRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, (const BYTE*)data, size));
    RegCloseKey(key);
}

class RegistryKeyTest : public ParcelaneRegistryTest
{
protected:
    void SetUp() override
    {
        ParcelaneRegistryTest::SetUp();
        // TRUE lets OpenKey create the key, so every test starts with the test key open in m_key.
        ASSERT_TRUE(m_key.OpenKey(kTestKey, TRUE));
    }

    RegistryKey m_key;
};
} // namespace

TEST_F(RegistryKeyTest, OpenWithoutCreateFailsOnMissingKeyAndKeepsThePreviousKey)
{
    // The failed open must leave m_key on the test key. The write below lands there, and a second
    // object opened on the test key reads it back.
    EXPECT_FALSE(m_key.OpenKey("Software\\Parcelane\\Missing", FALSE));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Parcelane\\Missing"));

    ASSERT_TRUE(m_key.WriteString("where", "still here"));
    RawValue raw = QueryRaw(HKEY_CURRENT_USER, kTestKey, "where");
    EXPECT_EQ(ERROR_SUCCESS, raw.status);

    RegistryKey other;
    EXPECT_TRUE(other.OpenKey(kTestKey, FALSE));
    EXPECT_EQ(CString("still here"), other.ReadString("where", "default"));
}

TEST_F(RegistryKeyTest, StringsRoundTripAsRegSzUpTo254Characters)
{
    const std::string texts[] = {"", "Parcelane", std::string(254, 'x')};
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text.size());
        ASSERT_TRUE(m_key.WriteString("text", text.c_str()));
        RawValue raw = QueryRaw(HKEY_CURRENT_USER, kTestKey, "text");
        EXPECT_EQ((DWORD)REG_SZ, raw.type);
        // The stored length counts the terminator: 254 characters give 255 bytes, and the empty
        // string gives 1 byte.
        EXPECT_EQ(text.size() + 1, raw.data.size());
        EXPECT_EQ(CString(text.c_str()), m_key.ReadString("text", "default"));
    }
}

TEST_F(RegistryKeyTest, TextOver254CharactersIsRefusedAndNothingIsWritten)
{
    // 255 characters is one past the longest text the previous test stores.
    std::string text(255, 'y');
    EXPECT_FALSE(m_key.WriteString("long", text.c_str()));
    // GetValueType gives 0 for a value that does not exist.
    EXPECT_EQ(0u, m_key.GetValueType("long"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, QueryRaw(HKEY_CURRENT_USER, kTestKey, "long").status);
}

TEST_F(RegistryKeyTest, ReadStringFallsBackToTheDefaultUnlessTheValueIsShortText)
{
    std::string longText(255, 'z');
    // Values RegistryKey would refuse or never write; each row of cases below gives the one
    // expected result for one of them.
    SetRaw("long text", REG_SZ, longText.c_str(), (DWORD)longText.size() + 1);
    SetRaw("255 bytes no nul", REG_SZ, longText.data(), 255);
    BYTE binary[] = {'a', 'b', 'c', 0};
    SetRaw("binary", REG_BINARY, binary, sizeof binary);
    DWORD number = 5;
    SetRaw("number", REG_DWORD, &number, sizeof number);
    // 9 bytes are the 8 characters plus the terminator. The expected result shows that ReadString
    // returns REG_EXPAND_SZ text as stored, without expanding it.
    SetRaw("expand", REG_EXPAND_SZ, "%TEMP%\\x", 9);
    // Three bytes with no terminator still read back as abc. The 255-byte value without a
    // terminator above falls back to the default instead, because of its length.
    SetRaw("no nul", REG_SZ, "abc", 3);

    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"missing", "default"}, {"long text", "default"}, {"255 bytes no nul", "default"},
        {"binary", "default"},  {"number", "default"},    {"expand", "%TEMP%\\x"},
        {"no nul", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.expected), m_key.ReadString(c.name, "default")) << c.name;
}

TEST_F(RegistryKeyTest, NumbersAndFlagsAreFourByteLittleEndianBinary)
{
    // Traced layout: 0x12345678 is stored as 78 56 34 12, and -2 in two's complement as FE FF FF
    // FF. WriteInt and WriteBool store REG_BINARY, while WriteDword stores REG_DWORD.
    ASSERT_TRUE(m_key.WriteInt("int", 0x12345678));
    ASSERT_TRUE(m_key.WriteInt("negative", -2));
    ASSERT_TRUE(m_key.WriteBool("flag", TRUE));
    ASSERT_TRUE(m_key.WriteDword("dword", 0xA1B2C3D4));

    struct Case
    {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"int", REG_BINARY, {0x78, 0x56, 0x34, 0x12}},
        {"negative", REG_BINARY, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"flag", REG_BINARY, {1, 0, 0, 0}},
        {"dword", REG_DWORD, {0xD4, 0xC3, 0xB2, 0xA1}},
    };
    for (const Case& c : cases)
    {
        RawValue raw = QueryRaw(HKEY_CURRENT_USER, kTestKey, c.name);
        EXPECT_EQ(c.type, raw.type) << c.name;
        EXPECT_EQ(c.bytes, raw.data) << c.name;
        EXPECT_EQ(c.type, m_key.GetValueType(c.name)) << c.name;
    }
    EXPECT_EQ(0x12345678, m_key.ReadInt("int", 0));
    EXPECT_EQ(-2, m_key.ReadInt("negative", 0));
    EXPECT_EQ(TRUE, m_key.ReadBool("flag", FALSE));
    // ReadInt also takes the REG_DWORD value and returns its bits as a LONG. The result is
    // negative because the top bit of 0xA1B2C3D4 is set.
    EXPECT_EQ((LONG)0xA1B2C3D4, m_key.ReadInt("dword", 0));
}

TEST_F(RegistryKeyTest, ReadIntTakesOnlyValuesOfExactlyFourBytes)
{
    BYTE four[] = {7, 0, 0, 0};
    SetRaw("four binary", REG_BINARY, four, sizeof four);
    DWORD dword = 9;
    SetRaw("dword", REG_DWORD, &dword, sizeof dword);
    // Only the first of the eight bytes is 1; the value is refused for its length whatever its
    // content.
    BYTE eight[8] = {1};
    SetRaw("eight binary", REG_BINARY, eight, sizeof eight);
    // "abcd" with its terminator is five bytes of REG_SZ, which is also refused.
    SetRaw("text", REG_SZ, "abcd", 5);
    BYTE two[] = {3, 0};
    SetRaw("two binary", REG_BINARY, two, sizeof two);

    struct Case
    {
        const char* name;
        LONG expected;
    } cases[] = {
        {"four binary", 7}, {"dword", 9}, {"eight binary", -1}, {"text", -1}, {"two binary", -1}, {"missing", -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, m_key.ReadInt(c.name, -1)) << c.name;
        // ReadBool follows the same rule. Where ReadInt falls back to -1, ReadBool must return its
        // own default of 42; otherwise it returns the stored number.
        EXPECT_EQ(c.expected == -1 ? 42 : c.expected, m_key.ReadBool(c.name, 42)) << c.name;
    }
}

TEST_F(RegistryKeyTest, WritesNeverCreateAMissingKey)
{
    // Deletes the key beneath m_key's open handle. The writes below must fail rather than recreate
    // it, and the reads must fall back to their defaults.
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kTestKey));

    EXPECT_FALSE(m_key.WriteString("s", "x"));
    EXPECT_FALSE(m_key.WriteInt("i", 1));
    EXPECT_FALSE(m_key.WriteBool("b", 1));
    EXPECT_FALSE(m_key.WriteDword("d", 1));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTestKey));
    EXPECT_EQ(CString("default"), m_key.ReadString("s", "default"));
    EXPECT_EQ(3, m_key.ReadInt("i", 3));
}

TEST_F(RegistryKeyTest, SetRootAcceptsOnlyTheFourPredefinedRoots)
{
    RegistryKey key;
    // HKEY_CURRENT_CONFIG and an arbitrary handle value are refused. A refused call leaves the
    // root unchanged, so OpenKey still finds the test key under HKEY_CURRENT_USER.
    EXPECT_FALSE(key.SetRoot(HKEY_CURRENT_CONFIG));
    EXPECT_FALSE(key.SetRoot((HKEY)0x1234));
    // Still HKEY_CURRENT_USER: the test key is found there.
    EXPECT_TRUE(key.OpenKey(kTestKey, FALSE));

    EXPECT_TRUE(key.SetRoot(HKEY_LOCAL_MACHINE));
    // The test key exists only under HKEY_CURRENT_USER, so opening it below HKEY_LOCAL_MACHINE
    // without creation fails.
    EXPECT_FALSE(key.OpenKey(kTestKey, FALSE));
    EXPECT_TRUE(key.SetRoot(HKEY_CLASSES_ROOT));
    EXPECT_TRUE(key.SetRoot(HKEY_USERS));

    // After Reset the root is HKEY_CURRENT_USER again, which the successful open shows.
    key.Reset();
    EXPECT_TRUE(key.OpenKey(kTestKey, FALSE));
}

TEST_F(RegistryKeyTest, EmptyPathWorksOnTheRootKeyItself)
{
    const char kName[] = "ParcelaneCoreTestValue";
    RegistryKey fresh; // no OpenKey yet: the root itself
    // With no key opened, the write goes to the root key itself; QueryRaw with an empty path
    // confirms where it landed.
    ASSERT_TRUE(fresh.WriteInt(kName, 11));
    RawValue raw = QueryRaw(HKEY_CURRENT_USER, "", kName);
    EXPECT_EQ(ERROR_SUCCESS, raw.status);

    EXPECT_TRUE(m_key.OpenKey("", FALSE));
    EXPECT_EQ(11, m_key.ReadInt(kName, 0));
    EXPECT_EQ((DWORD)REG_BINARY, m_key.GetValueType(kName));

    // The value sits directly in HKEY_CURRENT_USER, outside the test key, so the test removes it
    // itself.
    HKEY root;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_ALL_ACCESS, &root));
    RegDeleteValueA(root, kName);
    RegCloseKey(root);
}

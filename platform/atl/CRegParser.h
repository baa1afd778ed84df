// The registrar: runs a registry script (.rgs) in register or unregister
// mode. Grammar, as ATL's registrar reads it:
//
//   script  := { root '{' { key } '}' }
//   root    := HKCR | HKCU | HKLM | HKU | HKCC | HKEY_CLASSES_ROOT | ...
//   key     := [ ForceRemove | NoRemove | Delete ] name [ '=' value ]
//              [ '{' { key | val name '=' value } '}' ]
//   value   := s 'text' | d 'number' | b 'hex bytes'
//
// Names and texts are bare words or 'quoted' ('' is one quote). %KEY% is
// replaced by the text of replacement KEY (case-insensitive) and %% by one %;
// a replacement's text is taken literally, whatever characters it holds.
//
// Register: ForceRemove deletes the key with everything below it first,
// Delete deletes it (nothing is written there), every other key is created
// or opened and gets its default value and values. Unregister: ForceRemove
// keys are deleted with everything below them, the named values (val) are
// removed, NoRemove keys are kept, plain keys are deleted once nothing is
// left below them. A key that is already missing is no failure.
//
// The whole script is read before the registry is touched: a malformed one
// changes nothing and fails with DISP_E_EXCEPTION.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CRegParser
{
public:
    void AddReplacement(const std::string& key, const std::string& text);

    HRESULT Register(const std::string& script) { return Run(script, true); }
    HRESULT Unregister(const std::string& script) { return Run(script, false); }

    // Why the last run failed; empty after a success.
    const std::string& LastError() const { return m_error; }

private:
    struct Value
    {
        std::string name; // empty: the key's default value
        DWORD type;
        std::vector<BYTE> data;
    };
    enum Flag
    {
        FLAG_PLAIN,
        FLAG_FORCE_REMOVE,
        FLAG_NO_REMOVE,
        FLAG_DELETE
    };
    struct Key
    {
        Flag flag;
        std::string name;
        std::vector<Value> values;
        std::vector<Key> subkeys;
    };
    struct Root
    {
        HKEY hkey;
        std::vector<Key> keys;
    };
    struct Token
    {
        std::string text;
        bool quoted;
        int line;
    };

    HRESULT Run(const std::string& script, bool reg);

    bool Tokenize(const std::string& script, std::vector<Token>& tokens);
    bool Replace(const std::string& script, size_t& i, int line, std::string& out);
    bool ParseScript(const std::vector<Token>& tokens, std::vector<Root>& roots);
    bool ParseKeys(const std::vector<Token>& tokens, size_t& i, std::vector<Key>& keys, std::vector<Value>* values);
    bool ParseValue(const std::vector<Token>& tokens, size_t& i, Value& value);
    bool Fail(int line, const std::string& why);

    LONG RegisterKey(HKEY parent, const Key& key);
    LONG UnregisterKey(HKEY parent, const Key& key);
    static LONG DeleteTree(HKEY parent, const std::string& name);

    std::vector<std::pair<std::string, std::string>> m_replacements;
    std::string m_error;
};

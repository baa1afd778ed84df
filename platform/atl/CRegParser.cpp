/*
 * Runs a registry script in three stages: Tokenize turns the text into tokens and expands %KEY%
 * replacements as it goes, then ParseScript, ParseKeys and ParseValue build a tree of roots, keys
 * and values, and finally Run walks that tree with RegisterKey or UnregisterKey. Every parse
 * failure goes through Fail, which records the line and reason in m_error and returns false, so a
 * malformed script never reaches the registry. Replacements live in m_replacements and must be
 * added before Register or Unregister is called. Keyword, root and replacement-key matching is
 * case-insensitive.
 */
#include "CRegParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Case-insensitive comparison, used for keywords, root names and replacement keys alike.
bool SameText(const std::string& a, const char* b)
{
    return lstrcmpiA(a.c_str(), b) == 0;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Returns NULL for a name not in the table, which ParseScript reports as an unknown root key.
HKEY RootKey(const std::string& name)
{
    static const struct
    {
        const char* shortName;
        const char* longName;
        HKEY hkey;
    } roots[] = {
        {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKU", "HKEY_USERS", HKEY_USERS},
        {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    for (const auto& r : roots)
    {
        if (SameText(name, r.shortName) || SameText(name, r.longName))
            return r.hkey;
    }
    return NULL;
}

// Returns -1 for any character that is not a hex digit, which ParseValue rejects.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// A key added again, in any letter case, only has its text replaced, so the list holds one entry
// per key.
void CRegParser::AddReplacement(const std::string& key, const std::string& text)
{
    for (auto& r : m_replacements)
    {
        if (SameText(r.first, key.c_str()))
        {
            r.second = text;
            return;
        }
    }
    m_replacements.push_back(std::make_pair(key, text));
}

// Always returns false, so callers can fail with a single return Fail(...).
bool CRegParser::Fail(int line, const std::string& why)
{
    char where[32];
    snprintf(where, sizeof where, "line %d: ", line);
    m_error = where + why;
    return false;
}

// At script[i] == '%': appends the replacement and moves i past it.
bool CRegParser::Replace(const std::string& script, size_t& i, int line, std::string& out)
{
    // The key runs up to the next %, even across a newline; for a%X%b with X mapped to 1, i moves
    // from the first % to b and out gains 1.
    size_t end = script.find('%', i + 1);
    if (end == std::string::npos)
        return Fail(line, "unterminated replacement key");
    std::string key = script.substr(i + 1, end - i - 1);
    i = end + 1;
    // %% gives an empty key, which stands for one literal percent sign.
    if (key.empty())
    {
        out += '%';
        return true;
    }
    for (const auto& r : m_replacements)
    {
        if (SameText(r.first, key.c_str()))
        {
            // Replacement text is appended as it is and never scanned again for % or quotes.
            out += r.second;
            return true;
        }
    }
    return Fail(line, "unknown replacement key %" + key + "%");
}

// Each token's line is the line it starts on; the counter also advances for newlines inside quoted
// text.
bool CRegParser::Tokenize(const std::string& script, std::vector<Token>& tokens)
{
    int line = 1;
    size_t i = 0, n = script.size();
    while (i < n)
    {
        char c = script[i];
        if (IsSpace(c))
        {
            if (c == '\n')
                line++;
            i++;
            continue;
        }
        Token t;
        t.line = line;
        t.quoted = false;
        // An = is always a token of its own, even when it touches a word: name=s splits into name,
        // = and s.
        if (c == '=')
        {
            t.text = "=";
            i++;
        }
        else if (c == '\'')
        {
            t.quoted = true;
            i++;
            for (;;)
            {
                if (i >= n)
                    return Fail(t.line, "unterminated quoted text");
                c = script[i];
                if (c == '\'')
                {
                    // A doubled quote inside quoted text is one literal quote, so 'it''s' gives
                    // it's.
                    if (i + 1 < n && script[i + 1] == '\'')
                    {
                        t.text += '\'';
                        i += 2;
                        continue;
                    }
                    i++;
                    break;
                }
                if (c == '%')
                {
                    // Replace moves i past the closing % itself, so the loop continues without
                    // advancing.
                    if (!Replace(script, i, line, t.text))
                        return false;
                    continue;
                }
                if (c == '\n')
                    line++;
                t.text += c;
                i++;
            }
        }
        else
        {
            // Bare words end only at whitespace, = or a quote; braces are not separators, so { and
            // } are tokens of their own only when spaced apart.
            while (i < n && !IsSpace(script[i]) && script[i] != '=' && script[i] != '\'')
            {
                if (script[i] == '%')
                {
                    if (!Replace(script, i, line, t.text))
                        return false;
                    continue;
                }
                t.text += script[i++];
            }
        }
        // An empty quoted text '' still yields a token; it is valid as a value text but rejected
        // by ParseKeys as a key name.
        tokens.push_back(t);
    }
    return true;
}

// Consumes two tokens, a bare type letter and the value text, advancing i past both before
// checking either.
bool CRegParser::ParseValue(const std::vector<Token>& tokens, size_t& i, Value& value)
{
    if (i + 1 >= tokens.size())
        return Fail(tokens.back().line, "value expected");
    const Token& type = tokens[i];
    const Token& text = tokens[i + 1];
    i += 2;
    // The type must be a bare word, while the text token may be bare or quoted.
    if (type.quoted)
        return Fail(type.line, "value type expected");
    value.data.clear();
    if (SameText(type.text, "s"))
    {
        value.type = REG_SZ;
        value.data.assign(text.text.begin(), text.text.end());
        // REG_SZ data includes the terminating zero byte, so s 'ab' stores three bytes.
        value.data.push_back(0);
    }
    else if (SameText(type.text, "d"))
    {
        const char* s = text.text.c_str();
        // 0x or 0X selects base 16, anything else base 10: d '0x10' is 16, d '10' is 10.
        bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        char* end = NULL;
        unsigned long long v = strtoull(s, &end, hex ? 16 : 10);
        // The whole text must be consumed and fit in 32 bits; a leading minus is refused outright,
        // because strtoull would accept it.
        if (text.text.empty() || *end != 0 || v > 0xFFFFFFFFull || s[0] == '-')
            return Fail(text.line, "bad number '" + text.text + "'");
        DWORD d = (DWORD)v;
        value.type = REG_DWORD;
        // The DWORD's bytes are copied as they lie in memory.
        value.data.assign((const BYTE*)&d, (const BYTE*)&d + sizeof d);
    }
    else if (SameText(type.text, "b"))
    {
        const std::string& s = text.text;
        if (s.size() % 2)
            return Fail(text.line, "odd number of hex digits");
        for (size_t k = 0; k < s.size(); k += 2)
        {
            // Two digits make one byte: b '0aFF' gives the bytes 0x0a and 0xff.
            int hi = HexDigit(s[k]), lo = HexDigit(s[k + 1]);
            if (hi < 0 || lo < 0)
                return Fail(text.line, "bad hex digit in '" + s + "'");
            value.data.push_back((BYTE)(hi * 16 + lo));
        }
        value.type = REG_BINARY;
    }
    else
    {
        return Fail(type.line, "unknown value type '" + type.text + "'");
    }
    return true;
}

// Reads keys (and, where values is given, "val" lines) up to the closing
// brace at tokens[i], which it leaves for the caller.
bool CRegParser::ParseKeys(const std::vector<Token>& tokens, size_t& i, std::vector<Key>& keys,
                           std::vector<Value>* values)
{
    // Also returns true when the tokens run out; the caller decides whether a missing } is an
    // error.
    while (i < tokens.size())
    {
        const Token* t = &tokens[i];
        if (!t->quoted && t->text == "}")
            return true;
        if (!t->quoted && SameText(t->text, "val"))
        {
            // values is NULL directly under a root, where a val line has no key to belong to.
            if (values == NULL)
                return Fail(t->line, "a value needs a key");
            // At least a name and an = must follow val; ParseValue then checks the type and text.
            if (i + 2 >= tokens.size() || tokens[i + 2].quoted || tokens[i + 2].text != "=")
                return Fail(t->line, "val: name = type 'value' expected");
            Value v;
            // The val name may be bare or quoted, and an empty quoted name sets the key's default
            // value.
            v.name = tokens[i + 1].text;
            i += 3;
            if (!ParseValue(tokens, i, v))
                return false;
            values->push_back(v);
            continue;
        }
        Key key;
        key.flag = FLAG_PLAIN;
        if (!t->quoted)
        {
            // The flag keywords count only as bare words; a quoted 'Delete' is an ordinary key
            // name.
            if (SameText(t->text, "ForceRemove"))
                key.flag = FLAG_FORCE_REMOVE;
            else if (SameText(t->text, "NoRemove"))
                key.flag = FLAG_NO_REMOVE;
            else if (SameText(t->text, "Delete"))
                key.flag = FLAG_DELETE;
            if (key.flag != FLAG_PLAIN)
            {
                if (++i >= tokens.size())
                    return Fail(t->line, "key name expected");
                t = &tokens[i];
            }
        }
        // Rejects a structural token where a name should be; ForceRemove { fails here, for
        // example.
        if (!t->quoted && (t->text == "{" || t->text == "=" || t->text == "}"))
            return Fail(t->line, "key name expected");
        if (t->text.empty())
            return Fail(t->line, "empty key name");
        key.name = t->text;
        i++;
        // key = value sets the key's default value, because the Value's name stays empty.
        if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "=")
        {
            i++;
            Value v;
            if (!ParseValue(tokens, i, v))
                return false;
            key.values.push_back(v);
        }
        if (i < tokens.size() && !tokens[i].quoted && tokens[i].text == "{")
        {
            int line = tokens[i].line;
            i++;
            // Values found inside the braces are added to this key's values, after any default
            // value set with =.
            if (!ParseKeys(tokens, i, key.subkeys, &key.values))
                return false;
            // Running out of tokens means the { on that line was never closed.
            if (i >= tokens.size())
                return Fail(line, "missing '}'");
            i++;
        }
        keys.push_back(key);
    }
    return true;
}

bool CRegParser::ParseScript(const std::vector<Token>& tokens, std::vector<Root>& roots)
{
    size_t i = 0;
    while (i < tokens.size())
    {
        Root root;
        // A quoted root is never accepted, even if its text names a known root.
        root.hkey = tokens[i].quoted ? NULL : RootKey(tokens[i].text);
        if (root.hkey == NULL)
            return Fail(tokens[i].line, "unknown root key '" + tokens[i].text + "'");
        int line = tokens[i].line;
        i++;
        if (i >= tokens.size() || tokens[i].quoted || tokens[i].text != "{")
            return Fail(line, "'{' expected after the root key");
        i++;
        if (!ParseKeys(tokens, i, root.keys, NULL))
            return false;
        if (i >= tokens.size())
            return Fail(line, "missing '}'");
        i++;
        roots.push_back(root);
    }
    return true;
}

// Deletes the key and everything below it depth first; a key that is already missing counts as
// success.
LONG CRegParser::DeleteTree(HKEY parent, const std::string& name)
{
    HKEY key;
    LONG r = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (r == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS)
        return r;
    char sub[256];
    for (;;)
    {
        DWORD len = sizeof sub;
        // Always asks for index 0, because deleting a child moves the next one into the first
        // slot; the loop ends when the key has no subkeys left.
        r = RegEnumKeyExA(key, 0, sub, &len, NULL, NULL, NULL, NULL);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        // Any enumeration result other than the end of the list, such as a name too long for sub,
        // stops the walk with that error.
        if (r == ERROR_SUCCESS)
            r = DeleteTree(key, sub);
        if (r != ERROR_SUCCESS)
        {
            RegCloseKey(key);
            return r;
        }
    }
    RegCloseKey(key);
    return RegDeleteKeyA(parent, name.c_str());
}

LONG CRegParser::RegisterKey(HKEY parent, const Key& key)
{
    // For a Delete key only the deletion happens, and its values and subkeys are ignored.
    if (key.flag == FLAG_DELETE)
        return DeleteTree(parent, key.name);
    LONG r;
    if (key.flag == FLAG_FORCE_REMOVE && (r = DeleteTree(parent, key.name)) != ERROR_SUCCESS)
        return r;
    HKEY h;
    // Creates the key or opens an existing one, so values the script does not name are kept.
    r = RegCreateKeyExA(parent, key.name.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h, NULL);
    if (r != ERROR_SUCCESS)
        return r;
    for (const Value& v : key.values)
    {
        // An empty name writes the key's default value.
        r = RegSetValueExA(h, v.name.empty() ? NULL : v.name.c_str(), 0, v.type, v.data.data(), (DWORD)v.data.size());
        if (r != ERROR_SUCCESS)
            break;
    }
    // Subkeys are visited only if every value was written; the first failure stops the work and is
    // returned after h is closed.
    for (size_t k = 0; r == ERROR_SUCCESS && k < key.subkeys.size(); k++)
        r = RegisterKey(h, key.subkeys[k]);
    RegCloseKey(h);
    return r;
}

LONG CRegParser::UnregisterKey(HKEY parent, const Key& key)
{
    // Delete keys are skipped when unregistering.
    if (key.flag == FLAG_DELETE)
        return ERROR_SUCCESS;
    if (key.flag == FLAG_FORCE_REMOVE)
        return DeleteTree(parent, key.name);
    HKEY h;
    LONG r = RegOpenKeyExA(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &h);
    if (r == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS)
        return r;
    for (const Value& v : key.values)
    {
        // The default value is not deleted by itself; it goes away only if the key itself is
        // deleted.
        if (v.name.empty())
            continue;
        LONG d = RegDeleteValueA(h, v.name.c_str());
        // A value that is already gone is not treated as an error.
        if (d != ERROR_SUCCESS && d != ERROR_FILE_NOT_FOUND)
        {
            RegCloseKey(h);
            return d;
        }
    }
    for (const Key& sub : key.subkeys)
    {
        if ((r = UnregisterKey(h, sub)) != ERROR_SUCCESS)
        {
            RegCloseKey(h);
            return r;
        }
    }
    // Counts the subkeys that remain after the children were handled; NoRemove keys, and plain
    // keys that still have subkeys, are kept.
    DWORD subkeys = 0;
    r = RegQueryInfoKeyA(h, NULL, NULL, NULL, &subkeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS)
        return r;
    if (key.flag == FLAG_PLAIN && subkeys == 0)
        return RegDeleteKeyA(parent, key.name.c_str());
    return ERROR_SUCCESS;
}

HRESULT CRegParser::Run(const std::string& script, bool reg)
{
    m_error.clear();
    std::vector<Token> tokens;
    std::vector<Root> roots;
    // Parse errors return DISP_E_EXCEPTION, with the reason left in m_error.
    if (!Tokenize(script, tokens) || !ParseScript(tokens, roots))
        return DISP_E_EXCEPTION;
    for (const Root& root : roots)
    {
        for (const Key& key : root.keys)
        {
            // Top-level keys are processed in script order; the first failure stops the run, and
            // keys already processed stay changed.
            LONG r = reg ? RegisterKey(root.hkey, key) : UnregisterKey(root.hkey, key);
            if (r != ERROR_SUCCESS)
            {
                m_error = "registry key " + key.name + ": error " + std::to_string(r);
                return HRESULT_FROM_WIN32(r);
            }
        }
    }
    return S_OK;
}

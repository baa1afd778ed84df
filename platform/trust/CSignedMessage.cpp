/*
 * Builds the exact byte strings that signatures cover and refuses fields that would make their
 * layout ambiguous. Each message is a fixed version line followed by newline-separated fields;
 * IsSingleLine protects the separators, and IsUtf8 fixes one byte form for the install name.
 * ComponentHeader returns only the header, and the caller feeds the file bytes after it.
 * RegistryMessage returns the whole message, with the value last and unchecked.
 */
#include "CSignedMessage.h"

namespace
{
// The differing first lines keep a component signature from ever verifying as a registry entry,
// and the reverse.
const char kComponentPrefix[] = "PARCELANE-COMPONENT-V1\n";
const char kRegistryPrefix[] = "PARCELANE-REGISTRY-V1\n";
} // namespace

bool CSignedMessage::IsSingleLine(const std::string& field)
{
    return field.find_first_of("\r\n") == std::string::npos;
}

bool CSignedMessage::IsUtf8(const std::string& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end)
    {
        const unsigned char c = *p++;
        // ASCII bytes stand alone.
        if (c < 0x80)
            continue;
        int more;
        unsigned long cp;
        // 0xC0 and 0xC1 could only begin overlong two-byte forms, and lead bytes from 0xF5 up
        // would exceed U+10FFFF, so the else branch refuses them at once.
        if (c >= 0xC2 && c <= 0xDF)
            more = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3, cp = c & 0x07;
        else
            return false;
        // A sequence cut off by the end of the text is refused.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Example: E0 80 80 decodes to 0 with more == 2, an overlong form; ED A0 80 decodes to
        // U+D800, a surrogate; both are refused.
        p += more;
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
    }
    return true;
}

bool CSignedMessage::ComponentHeader(const std::string& installName, std::string& header, std::string& err)
{
    if (installName.empty())
    {
        err = "install name is empty";
        return false;
    }
    if (!IsSingleLine(installName))
    {
        err = "install name contains a line break";
        return false;
    }
    // One name, one byte form: signer and verifier both hold it as UTF-8.
    if (!IsUtf8(installName))
    {
        err = "install name is not UTF-8";
        return false;
    }
    // The header ends in a newline, so the file bytes start directly after the name line.
    header = kComponentPrefix;
    header += installName;
    header += '\n';
    return true;
}

bool CSignedMessage::RegistryMessage(const std::string& hkey, const std::string& path, const std::string& key,
                                     const std::string& value, std::string& message, std::string& err)
{
    if (!IsSingleLine(hkey) || !IsSingleLine(path) || !IsSingleLine(key))
    {
        err = "registry hkey, path or key contains a line break";
        return false;
    }
    message = kRegistryPrefix;
    message += hkey;
    message += '\n';
    message += path;
    message += '\n';
    message += key;
    message += '\n';
    // The value comes last with no terminator, so it may hold line breaks without making two
    // entries look alike.
    message += value;
    return true;
}

/*
 * Text helpers shared by the service: percent decoding and encoding, form parsing into ordered
 * name/value pairs, MD5 and random hex strings from OpenSSL and /dev/urandom, a UTC date format,
 * and small string utilities. Parse failures return false, while a failing digest or random source
 * throws std::runtime_error.
 */
#include "TextCodec.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace
{
// Returns -1 for any character that is not a hex digit, which callers treat as a bad escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
const char kHex[] = "0123456789abcdef";
const char kUpperHex[] = "0123456789ABCDEF";
} // namespace

bool TextCodec::percentDecode(const std::string& in, std::string& out, bool plusIsSpace)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        char c = in[i];
        if (c == '%')
        {
            // An escape needs two more characters, so "%4" at the end fails.
            if (i + 2 >= in.size())
                return false;
            int hi = hexValue(in[i + 1]);
            int lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            // The two digits form one byte, e.g. "%2b" gives 2*16+11 = 43.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        else if (c == '+' && plusIsSpace)
        {
            out += ' ';
        }
        else
        {
            out += c;
        }
    }
    return true;
}

bool TextCodec::isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Bytes the keep predicate rejects become "%" plus two uppercase hex digits, e.g. 0x20 gives high
// nibble 2 and low nibble 0, so "%20".
std::string TextCodec::percentEncode(const std::string& in, bool (*keep)(unsigned char))
{
    std::string out;
    for (unsigned char c : in)
    {
        if (keep(c))
        {
            out += static_cast<char>(c);
        }
        else
        {
            out += '%';
            out += kUpperHex[c >> 4];
            out += kUpperHex[c & 15];
        }
    }
    return out;
}

bool TextCodec::parseForm(const std::string& text, Fields& out)
{
    out.clear();
    if (text.empty())
        return true;
    for (const std::string& pair : split(text, '&'))
    {
        // Empty pairs from "a=1&&b=2" are skipped.
        if (pair.empty())
            continue;
        // Without '=', substr(0, npos) takes the whole pair as the name and the value stays empty.
        size_t eq = pair.find('=');
        std::string name, value;
        // One bad escape fails the whole form, leaving out holding the pairs parsed so far.
        if (!percentDecode(pair.substr(0, eq), name, true))
            return false;
        if (eq != std::string::npos && !percentDecode(pair.substr(eq + 1), value, true))
            return false;
        out.emplace_back(name, value);
    }
    return true;
}

const std::string* TextCodec::find(const Fields& fields, const std::string& name)
{
    // The first field with the name wins; the pointer stays valid only while fields is unchanged.
    for (const auto& field : fields)
        if (field.first == name)
            return &field.second;
    return nullptr;
}

std::string TextCodec::md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context)
        throw std::runtime_error("no digest context");
    bool ok = EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1 &&
              EVP_DigestUpdate(context, text.data(), text.size()) == 1 &&
              EVP_DigestFinal_ex(context, digest, &length) == 1;
    // The context is freed before ok is checked, so a failed digest does not leak it.
    EVP_MD_CTX_free(context);
    if (!ok)
        throw std::runtime_error("md5 digest failed");
    std::string hex;
    // Each digest byte becomes two lowercase hex digits, so MD5's 16 bytes give 32 characters.
    for (unsigned int i = 0; i < length; ++i)
    {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string TextCodec::randomHex(size_t bytes)
{
    std::string raw(bytes, '\0');
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open /dev/urandom");
    size_t done = 0;
    // Short reads continue from where they stopped, and interrupted reads retry.
    while (done < bytes)
    {
        ssize_t n = read(fd, &raw[done], bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            close(fd);
            throw std::runtime_error("cannot read /dev/urandom");
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    // The hex text is twice as long as the byte count asked for.
    std::string hex;
    for (unsigned char c : raw)
    {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

std::string TextCodec::serverDate(time_t when)
{
    struct tm parts
    {
    };
    // gmtime_r gives UTC parts; tm_year counts from 1900 and tm_mon from zero, hence the
    // corrections, and a fixed "0000" zone is appended.
    gmtime_r(&when, &parts);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d 0000", parts.tm_year + 1900, parts.tm_mon + 1,
             parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string TextCodec::toLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string TextCodec::trim(const std::string& text)
{
    // Whitespace here means space, tab, CR and LF; an all-whitespace string gives "".
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Empty pieces are kept: "a,,b" gives a, "", b; "" gives one empty piece, and a trailing separator
// gives a trailing empty one.
std::vector<std::string> TextCodec::split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        size_t at = text.find(separator, start);
        if (at == std::string::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool TextCodec::startsWith(const std::string& text, const std::string& prefix)
{
    // When text is shorter than prefix, compare sees a shorter string and reports a mismatch.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool TextCodec::parseInteger(const std::string& text, long long& value)
{
    size_t i = 0;
    bool negative = false;
    // One optional '-' followed by at least one digit; no '+' or spaces, and "-" alone fails.
    if (i < text.size() && text[i] == '-')
    {
        negative = true;
        ++i;
    }
    if (i == text.size())
        return false;
    long long result = 0;
    for (; i < text.size(); ++i)
    {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        // Checked before multiplying, so result*10 plus the digit can never pass the largest long
        // long.
        if (result > (9223372036854775807LL - (c - '0')) / 10)
            return false;
        result = result * 10 + (c - '0');
    }
    value = negative ? -result : result;
    return true;
}

bool TextCodec::hasControlChars(const std::string& text)
{
    // Bytes below 0x20 and DEL count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

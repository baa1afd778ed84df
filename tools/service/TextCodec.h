#pragma once
#include <ctime>
#include <string>
#include <utility>
#include <vector>

using Fields = std::vector<std::pair<std::string, std::string>>;

// Text helpers shared by the service: URL coding, form fields, digests, dates.
class TextCodec
{
public:
    // %XX decoding; with plusIsSpace (form and query text) "+" becomes a blank.
    // False on a broken escape.
    static bool percentDecode(const std::string& in, std::string& out, bool plusIsSpace);
    // Every byte that keep() does not accept becomes %XX; by default all but
    // the unreserved characters (so "/" becomes %2F).
    static std::string percentEncode(const std::string& in, bool (*keep)(unsigned char) = isUnreserved);
    static bool isUnreserved(unsigned char c);
    // "a=1&b=2" into ordered pairs; false when an escape is broken.
    static bool parseForm(const std::string& text, Fields& out);
    // The first value of a field, or null.
    static const std::string* find(const Fields& fields, const std::string& name);

    static std::string md5Hex(const std::string& text);
    static std::string randomHex(size_t bytes);
    // The service's date form, in UTC: "2008-03-15 13:45:30 0000".
    static std::string serverDate(time_t when);

    static std::string toLower(std::string text);
    static std::string trim(const std::string& text);
    static std::vector<std::string> split(const std::string& text, char separator);
    static bool startsWith(const std::string& text, const std::string& prefix);
    // Decimal digits only, optional leading "-"; false on anything else or overflow.
    static bool parseInteger(const std::string& text, long long& value);
    static bool hasControlChars(const std::string& text);
};

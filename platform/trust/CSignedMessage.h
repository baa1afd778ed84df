// The exact bytes that a component or registry-entry signature covers. Signer
// and verifier both build them here, so the two cannot drift apart.
#ifndef PARCTRUST_CSIGNEDMESSAGE_H
#define PARCTRUST_CSIGNEDMESSAGE_H

#include <string>

class CSignedMessage
{
public:
    // "PARCELANE-COMPONENT-V1\n" name "\n"; the file bytes follow it. The
    // name must be well-formed UTF-8.
    static bool ComponentHeader(const std::string& installName, std::string& header, std::string& err);

    // "PARCELANE-REGISTRY-V1\n" hkey "\n" path "\n" key "\n" value
    static bool RegistryMessage(const std::string& hkey, const std::string& path, const std::string& key,
                                const std::string& value, std::string& message, std::string& err);

    static bool IsUtf8(const std::string& text);

private:
    // Fields are separated by line breaks; a field holding one could make two
    // different entries sign as the same bytes.
    static bool IsSingleLine(const std::string& field);
};

#endif

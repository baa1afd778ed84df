#include "CSignedMessage.h"

namespace
{
const char kComponentPrefix[] = "PARCELANE-COMPONENT-V1\n";
const char kRegistryPrefix[] = "PARCELANE-REGISTRY-V1\n";
} // namespace

bool CSignedMessage::IsSingleLine(const std::string& field)
{
    return field.find_first_of("\r\n") == std::string::npos;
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
    message += value;
    return true;
}

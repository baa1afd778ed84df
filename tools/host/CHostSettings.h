// Points Parcelane's settings (HKCU\Software\Parcelane\Settings) at a
// file-storage service, as the client itself would have saved them after a
// login with "remember": the password as its digest, protected for the user.
#pragma once

#include <string>
#include <vector>

class CHostSettings
{
public:
    // args: "configure" --server HOST --port N --api-key KEY --user NAME
    // [--context C]; false (with a message) when something is missing.
    static bool Configure(const std::vector<std::string>& args, const std::string& password);
};

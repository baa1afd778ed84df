// What a user's storage holds, read through a connection of the test's own:
// every file (path -> content, "<download failed>" where the download
// failed) and every folder.
#pragma once

#include <map>
#include <set>
#include <string>

class IServerConnection;

// False when a listing failed; failure then names the folders and reasons.
// Each file is downloaded to hostTemp (a host path) and read from there.
bool ListServerTree(IServerConnection* pServer, const std::string& hostTemp, std::map<std::string, std::string>& files,
                    std::set<std::string>& folders, std::string& failure);

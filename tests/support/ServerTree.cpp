/*
 * Walks a user's storage depth-first through the connection. ListBelow lists one folder, recurses
 * into each subfolder and downloads each file to the single host temporary file, reading it and
 * removing it before the next file. ListServerTree starts at the root, given as an empty path. The
 * file map, the folder set and the failure text build up across the whole recursion.
 */
#include "ServerTree.h"

#include "TestFiles.h"

#include "CResourceNode.h"
#include "CResponse.h"
#include "IServerConnection.h"

#include <stdio.h>

namespace
{
bool ListBelow(IServerConnection* pServer, const std::string& folder, const std::string& hostTemp,
               std::map<std::string, std::string>& files, std::set<std::string>& folders, std::string& failure)
{
    CResourceNode* nodes = NULL;
    int count = 0;
    CResponse response;
    bool listed = pServer->ListFolder(folder.c_str(), &nodes, &count, &response);
    if (!listed && response.GetResultCode() == PL_RESOURCE_NOT_FOUND)
        return true; // how the service answers for an empty folder
    if (!listed)
    {
        failure += " \"" + folder + "\" (" +
                   (response.GetResponseMessage() ? response.GetResponseMessage() : "no message") + ")";
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count && nodes; ++i)
    {
        std::string uri = nodes[i].GetURI();
        // Drops the first path segment. For "/u1/Docs/a.txt", searching from index 1 finds the
        // slash at 3, which leaves "Docs/a.txt".
        std::string path = uri.substr(uri.find('/', 1) + 1); // "/<user>/<path>"
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        // A folder's listing can name the folder itself, and recursing into that entry would list
        // the same folder again and again.
        if (path.empty() || path == folder)
            continue;
        if (nodes[i].GetResourceType() == PL_RES_DIRECTORY || nodes[i].GetResourceType() == 3)
        {
            folders.insert(path);
            // ListBelow is evaluated before the && so that an earlier failure still lets this
            // subtree be listed.
            ok = ListBelow(pServer, path, hostTemp, files, folders, failure) && ok;
            continue;
        }
        CResponse download;
        files[path] = pServer->DownloadFile(path.c_str(), hostTemp.c_str(), &download, NULL) ? ReadHostFile(hostTemp)
                                                                                             : "<download failed>";
        remove(hostTemp.c_str());
    }
    delete[] nodes;
    return ok;
}
} // namespace

bool ListServerTree(IServerConnection* pServer, const std::string& hostTemp, std::map<std::string, std::string>& files,
                    std::set<std::string>& folders, std::string& failure)
{
    return ListBelow(pServer, "", hostTemp, files, folders, failure);
}

// parcupdateserver: the local update server of the updater's tests and of the
// demo. Serves on 127.0.0.1 only.
//
//   parcupdateserver --port N --keys DIR [--publish DIR --version V [--entry E]...]
//
//   --port 0     picks a free port; the first line on stdout is "PORT <n>",
//                the second "KEYFILE <path>".
//   --keys DIR   created when missing; the server makes a new trusted signing
//                key and writes its public key to DIR/trusted-keys.pem, the
//                file to give the updater as its trusted key file. Private
//                keys stay in memory.
//   --publish    every regular file of DIR is served at /files/<name> with its
//                signature; /clientupdates answers with --version and those
//                files as components (type "DLL" for *.dll and *.dll.so).
//   --entry      HKEY|PATH|KEY|VALUE: a signed registry entry of that answer.
//
// Tests script everything else through the control routes (UpdateHandlers.h).
// Stops on SIGTERM, SIGINT or POST /_control/shutdown.

#include "HttpServer.h"
#include "StopSignals.h"
#include "TextCodec.h"
#include "UpdateHandlers.h"
#include "UpdateSigning.h"
#include "UpdateStore.h"
#include "XmlEscape.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
int usage()
{
    fprintf(
        stderr,
        "usage: parcupdateserver --port N --keys DIR [--publish DIR --version V [--entry HKEY|PATH|KEY|VALUE]...]\n");
    return 2;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    return TextCodec::toLower(text.substr(text.size() - suffix.size())) == suffix;
}

std::vector<std::string> regularFiles(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            struct stat st
            {
            };
            std::string name = e->d_name;
            if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Serves the folder's files and the answer that offers them.
bool publishFolder(UpdateHandlers& handlers, UpdateSigning& signing, UpdateStore& store, int port,
                   const std::string& dir, const std::string& version, const std::vector<std::string>& entries,
                   std::string& err)
{
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::string components;
    for (const std::string& name : regularFiles(dir))
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        if (!in && !in.eof())
        {
            err = "cannot read " + dir + "/" + name;
            return false;
        }
        if (!handlers.publish("/files/" + name, content.str(), "good", name, false, err))
            return false;
        bool dll = endsWith(name, ".dll") || endsWith(name, ".dll.so");
        components += "<component><url>" + xmlEscape(base + "/files/" + name) + "</url><comments>" + xmlEscape(name) +
                      "</comments><type>" + (dll ? "DLL" : "FILE") + "</type></component>";
    }
    std::string registry;
    for (const std::string& entry : entries)
    {
        std::vector<std::string> parts = TextCodec::split(entry, '|');
        if (parts.size() != 4)
        {
            err = "--entry wants HKEY|PATH|KEY|VALUE";
            return false;
        }
        std::string signature;
        if (!signing.signRegistry(true, parts[0], parts[1], parts[2], parts[3], signature, err))
            return false;
        registry += "<entry hkey=\"" + xmlEscape(parts[0]) + "\" path=\"" + xmlEscape(parts[1]) + "\" key=\"" +
                    xmlEscape(parts[2]) + "\" value=\"" + xmlEscape(parts[3]) + "\" signature=\"" + signature + "\"/>";
    }
    store.putFile("/clientupdates", "<response><application><version>" + xmlEscape(version) +
                                        "</version><changeset><components>" + components +
                                        "</components></changeset><registry>" + registry +
                                        "</registry></application></response>");
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    std::string portText, keys, publish, version;
    std::vector<std::string> entries;
    for (int i = 1; i < argc; ++i)
    {
        std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (option == "--port")
            portText = argv[++i];
        else if (option == "--keys")
            keys = argv[++i];
        else if (option == "--publish")
            publish = argv[++i];
        else if (option == "--version")
            version = argv[++i];
        else if (option == "--entry")
            entries.push_back(argv[++i]);
        else
            return usage();
    }
    long long port = -1;
    if (portText.empty() || keys.empty() || !TextCodec::parseInteger(portText, port) || port < 0 || port > 65535 ||
        publish.empty() != version.empty() || (publish.empty() && !entries.empty()))
        return usage();

    std::string error;
    UpdateSigning signing;
    if (!signing.init(keys, error))
    {
        fprintf(stderr, "parcupdateserver: %s\n", error.c_str());
        return 1;
    }

    StopSignals stopSignals;

    UpdateStore store;
    HttpServer* serverPointer = nullptr;
    UpdateHandlers handlers(store, signing, [&] {
        handlers.stopping();
        serverPointer->stop();
    });
    HttpServer server(
        [&handlers](HttpConnection& connection, HttpRequest& request) { return handlers.serve(connection, request); });
    serverPointer = &server;
    if (!server.listen(static_cast<int>(port), error))
    {
        fprintf(stderr, "parcupdateserver: %s\n", error.c_str());
        return 1;
    }
    if (!publish.empty() && !publishFolder(handlers, signing, store, server.port(), publish, version, entries, error))
    {
        fprintf(stderr, "parcupdateserver: %s\n", error.c_str());
        return 1;
    }

    stopSignals.onStop([&server, &handlers] {
        handlers.stopping();
        server.stop();
    });

    printf("PORT %d\nKEYFILE %s\n", server.port(), signing.keyFile().c_str());
    fflush(stdout);
    server.run();
    return 0;
}

// parcservice: the local file-storage service, the peer of ParcClient in tests
// and in the demo. Serves on 127.0.0.1 only.
//
//   parcservice --port N --root DIR --config FILE [--tls-cert FILE --tls-key FILE]
//
//   --port 0    picks a free port; the first line on stdout is "PORT <n>".
//   --root DIR  all state (storage/, meta/, tmp/), created if missing, reloaded if present.
//   --config    one "key=value" per line, "#" comment lines:
//       apikey=<key>                                  required
//       partner=<name>                                default "parcelane"
//       user=<name>:<password>:<first>:<last>:<email> any number (passwords are kept as MD5 digests)
//       folder=<owner>:<path>                         seed a folder (parents created)
//       file=<owner>:<path>:<text content>            seed a file (parents created; kept when present)
//       share=<owner>:<path>:<touser>                 seed a share ("" path: the whole storage)
//       context=<segment>                             accept only this service root (default: any)
//       quota=<bytes>, bandwidth=<bytes>              the account's maximum storage and bandwidth
//   --tls-cert, --tls-key  serve HTTPS (the control routes too) with this PEM
//               certificate (chain, server's first) and its key; both or neither.
//
// Requests: <base>/<root>/partnerauthentication (login), <base>/<root>/authz/<op>/...
// and published items at <base>/<root>/public/<key>[/<name>...].
// Test routes on the same port: POST /_control/script, /_control/clear,
// /_control/seed, /_control/shutdown; GET /_control/requests (one line a
// request: method, path, query, length, form body and the action of the
// scripted rule it met, tab-separated) and /_control/connections (connections accepted so far, control ones included).
// A script's route is a prefix of the raw path ("/parcelane/authz/list") or of the part after the service root
// ("/authz/list"). Stops on SIGTERM, SIGINT or POST /_control/shutdown.

#include "HttpServer.h"
#include "ScriptBook.h"
#include "ServiceConfig.h"
#include "ServiceHandlers.h"
#include "ServiceState.h"
#include "StopSignals.h"
#include "TlsContext.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
int usage()
{
    fprintf(stderr, "usage: parcservice --port N --root DIR --config FILE [--tls-cert FILE --tls-key FILE]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string portText, root, configFile, tlsCert, tlsKey;
    for (int i = 1; i < argc; ++i)
    {
        std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (option == "--port")
            portText = argv[++i];
        else if (option == "--root")
            root = argv[++i];
        else if (option == "--config")
            configFile = argv[++i];
        else if (option == "--tls-cert")
            tlsCert = argv[++i];
        else if (option == "--tls-key")
            tlsKey = argv[++i];
        else
            return usage();
    }
    long long port = -1;
    if (portText.empty() || root.empty() || configFile.empty() || !TextCodec::parseInteger(portText, port) ||
        port < 0 || port > 65535 || tlsCert.empty() != tlsKey.empty())
        return usage();

    ServiceConfig config;
    std::string error;
    if (!config.load(configFile, error))
    {
        fprintf(stderr, "parcservice: %s\n", error.c_str());
        return 1;
    }
    if (!config.apiKey)
    {
        fprintf(stderr, "parcservice: the config file sets no apikey\n");
        return 1;
    }
    TlsContext tls;
    if (!tlsCert.empty() && !tls.load(tlsCert, tlsKey, error))
    {
        fprintf(stderr, "parcservice: %s\n", error.c_str());
        return 1;
    }
    ServiceState state(root);
    if (!state.open(error) || !state.apply(config, false, error))
    {
        fprintf(stderr, "parcservice: %s\n", error.c_str());
        return 1;
    }

    StopSignals stopSignals;

    ScriptBook scripts;
    HttpServer* serverPointer = nullptr;
    ServiceHandlers handlers(state, scripts, [&serverPointer] { serverPointer->stop(); });
    HttpServer server(
        [&handlers](HttpConnection& connection, HttpRequest& request) { return handlers.serve(connection, request); });
    serverPointer = &server;
    if (!tlsCert.empty())
    {
        server.useTls(&tls);
        handlers.setScheme("https");
    }
    if (!server.listen(static_cast<int>(port), error))
    {
        fprintf(stderr, "parcservice: %s\n", error.c_str());
        return 1;
    }
    handlers.setPort(server.port());
    handlers.setConnectionCounter([&server] { return server.acceptedConnections(); });

    stopSignals.onStop([&server] { server.stop(); });

    printf("PORT %d\n", server.port());
    fflush(stdout);
    server.run();
    return 0;
}

#ifndef PARCCLIENT_TESTS_SERVICESESSION_H
#define PARCCLIENT_TESTS_SERVICESESSION_H

// A test against the local service: the service with a few seeded items, a
// scratch folder, and connections configured as the client configures them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ParcClient.h"
#include "ServiceProcess.h"

struct ScratchDir
{
    ScratchDir();
    ~ScratchDir();
    std::string path;
};

class ServiceSession : public ::testing::Test
{
protected:
    // alice: docs/a.txt ("hello"), empty/; bob: pub/b.txt shared with alice.
    static ServiceOptions SeededOptions();

    ServiceSession();
    explicit ServiceSession(ServiceOptions options);

    // A connection configured for the user, not yet connected.
    std::unique_ptr<IServerConnection> Configured(const std::string& user, const std::string& password);
    // A connection of the user, logged in (the test fails otherwise).
    std::unique_ptr<IServerConnection> LoggedIn(const std::string& user = "alice");
    bool Connect(IServerConnection& connection, CResponse* response);

    // Client requests the service saw since the last clear (control routes
    // excluded).
    std::vector<RecordedRequest> Requests();
    std::string Local(const std::string& name) const; // a path in the scratch folder

    static std::string PasswordOf(const ServiceOptions& options, const std::string& user);
    static std::string ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::string& content);
    static bool Exists(const std::string& path);
    static std::vector<std::string> FilesIn(const std::string& folder);

    ServiceProcess service;
    ScratchDir scratch;
};

#endif

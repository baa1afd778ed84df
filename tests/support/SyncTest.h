// Fixture of the end-to-end tests of the uploads, the server jobs and the
// synchronisation: the test program holds the module's application object
// and logs it in to the local service (scripts/with-service.sh) as a user of
// its own, made for the test, with a cache below a temporary installation
// folder. The job threads run with short intervals; a dialog driver watches
// job thread B and the test thread, so that every message box is expected.
//
// What the server holds is read through a connection of the test's own.
#pragma once

#include "WinTest.h"

#include "CNSFApp.h"
#include "ServiceControl.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CJobRecord;
class IServerConnection;

class SyncTest : public ParcelaneRegistryTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    CNSFApp& app = *NSFGetApp();

    // A user made for this test ("u<n>"), its password digest.
    std::string m_user;
    std::string m_digest;
    CTempDir m_install{"parc-install"};
    CTempDir m_outside{"parc-outside"}; // where "the user's own" files lie
    std::unique_ptr<CDialogDriver> m_driver;

    // A new user of the service; the name is fresh for every call.
    std::string MakeUser(const std::string& stem = "u");
    // Logs the application in as the test's user and waits for the full
    // synchronisation that a first session queues.
    void LogIn();
    // Waits until queue B is empty and thread B idle.
    void WaitIdle(DWORD timeoutMs = 60000);

    // Queue B jobs, run to their end.
    void RunOnQueueB(CJobRecord* pJob);
    void SyncAll();
    // The upload job a synchronisation queues for an edit of the cache file
    // (copy, replace without asking), not yet queued.
    CJobRecord* EditUploadJob(const std::string& relative) const;

    // Paths below the cache root (Windows) and the host path of the same.
    std::string CacheRoot() const;
    std::string Cache(const std::string& relative) const;
    std::string CacheUnix(const std::string& relative) const;
    bool CacheExists(const std::string& relative) const;
    std::string ReadCache(const std::string& relative) const;
    void WriteCache(const std::string& relative, const std::string& content) const;

    // The catalogue: whether the expression selects something, an attribute
    // of the first match ("<none>" when absent), the whole text.
    bool CatalogHas(const std::string& xpath) const;
    std::string CatalogAttribute(const std::string& xpath, const std::string& name) const;
    std::string CatalogText() const;
    // The XPath of an item: "Docs\\a.txt" -> folder steps and a file step.
    static std::string ItemXPath(const std::string& relative, bool folder = false);

    // Every file of a user's storage, path -> content, read from the server.
    std::map<std::string, std::string> ServerFiles(const std::string& user);
    std::map<std::string, std::string> ServerFiles() { return ServerFiles(m_user); }
    // A connection of the test's own, logged in as the user.
    IServerConnection* Connect(const std::string& user);

    // Every file below a host folder, relative path -> content.
    static std::map<std::string, std::string> HostFiles(const std::string& unixFolder);

    static std::string Digest(const std::string& password);

private:
    // Closes the job boxes still open at the end of a test; each is a
    // failure of that test.
    void CloseLeftBoxes();

    std::vector<IServerConnection*> m_connections;
    DWORD m_oldLoopInterval = 0;
    DWORD m_oldSavePause = 0;
    DWORD m_oldUploadPause = 0;
};

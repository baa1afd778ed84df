// A model-based randomized run of the synchronisation: from a seed, a few
// steps with two or three module processes (CDriverProcess) on one cache
// and one local service. The user edits the cache, another client changes
// the server, the processes synchronise, hand files over and are killed
// mid-transfer or mid-save and started again. The model remembers every
// version of every file; after the run settles, the cache, the server, the
// catalogue and the service's request log are checked against it.
#pragma once

#include "CDriverProcess.h"
#include "CSeededRandom.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IServerConnection;

// Where the run happens.
struct SyncModelPlace
{
    std::string cacheUnix;               // the cache root, host path
    std::string outsideUnix;             // where files handed over lie, host path
    std::string outsideWin;              // the same, Windows path
    std::string hostTemp;                // a host file for reading the server's files
    IServerConnection* pOther = nullptr; // the other client, as the same user
};

class CSyncModel
{
public:
    CSyncModel(unsigned seed, const SyncModelPlace& place);
    ~CSyncModel();

    // Runs, settles and checks. False when an invariant does not hold; the
    // report then tells the seed, its steps, what went wrong and how to
    // replay it.
    bool Run();
    const std::string& Report() const { return m_strReport; }

private:
    struct Version
    {
        int step;
        std::string content;
        std::string from = ""; // the path it was renamed from
    };
    struct ModelFile
    {
        bool user = true; // written by the user (else by the other client)
        bool live = true; // not deleted or renamed away
        std::vector<Version> versions;
        int writes = 0; // uploads its changes may cause
    };
    enum Kill
    {
        kKillUpload,
        kKillDownload,
        kKillSave
    };

    // The steps.
    void Step();
    void UserCreate();
    void UserEdit();
    void UserRename();
    void UserDelete();
    void UserRenameFolder();
    void OtherClientChange();
    void Synchronise();
    void SyncFolder();
    void Tick();
    void HandOver();
    void KillAndRestart();
    void CloseProcess();

    // The model and the user's hands on the cache.
    std::string NewContent(const std::string& path, size_t extra = 0);
    void WriteUserFile(const std::string& path, const std::string& verb);
    bool OtherClientWrite(const std::string& path, const std::string& content);
    std::vector<std::string> LiveFiles(bool user, const std::string& prefix = "") const;
    std::vector<std::string> UserFolders() const;
    std::string VersionName(const std::string& path, const std::string& content) const;
    std::vector<std::string> NamesOfNewest(const std::string& path) const;

    // The processes.
    int PickProcess();
    std::vector<int> RunningProcesses() const;
    // After a process ended: it starts again now, a few steps later, or not
    // before the end; the others meanwhile run on. The story's words.
    std::string Restart(int index);
    // After a process ended: the uploads it may have cut short.
    void CreditCutUploads(DWORD endedProcess);
    // The files the catalogue's saved jobs name, as "d1/u2.txt": those of
    // the process of that id, or of every process for 0.
    std::vector<std::string> SavedJobFiles(const std::string& catalog, DWORD owner = 0) const;
    bool StartProcess(int index, int savePauseMs);
    void Tell(int index, const std::vector<std::string>& words);
    void CollectNotes();
    size_t LoggedUploadsNow();

    // Settling and checking.
    bool Settle();
    void Check();
    // "in step 7", "while settling": when the service logged request index.
    std::string StepOfRequest(size_t index) const;
    void Fault(const std::string& text);
    void BuildReport();

    unsigned m_nSeed;
    SyncModelPlace m_place;
    CSeededRandom m_random;
    std::vector<std::unique_ptr<CDriverProcess>> m_processes;
    std::vector<int> m_restartAt;             // per process: 0 running, else the step it starts again at (-1: never)
    std::map<std::string, ModelFile> m_files; // "d1/u3.txt" -> its history
    std::set<std::string> m_userFolders;
    std::map<std::string, int> m_killCredits; // uploads a kill may repeat
    std::vector<std::string> m_story;
    std::vector<std::string> m_faults;
    std::string m_strReport;
    int m_nStep = 0;
    int m_nNames = 0;
    int m_nWrites = 0;
    size_t m_nLogAtPreviousStep = 0;
    // Where the service's log stood as each step began, and the settling.
    std::vector<size_t> m_stepLogStart;
    size_t m_nLogAtSettle = (size_t)-1;
};

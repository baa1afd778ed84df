// A model-based randomized run of the synchronisation: from a seed, a few
// steps with two or three module processes (CDriverProcess) on one cache
// and one local service. The user edits the cache, another client changes
// the server (the user's files too, also at the same size), both change one
// file between synchronisations, the processes synchronise, hand files
// over, rename, move and delete through the folder's own operations, are
// killed mid-transfer or mid-save and started again; the service refuses an
// upload for want of space, answers 500 or cuts a connection, and a cache
// folder cannot be written for a while. The model remembers every version
// of every file and which of them someone knowingly replaced; after the run
// settles, the cache, the server, the catalogue and the service's request
// log are checked against it, and every message box must be one that a
// step may cause.
#pragma once

#include "CDriverProcess.h"
#include "CSeededRandom.h"
#include "ServiceControl.h"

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
        bool byUser = false;   // written by the user (else by the other client, or renamed)
        // The service log around the other client's write of it.
        size_t writeFrom = 0, writeTo = 0;
        size_t logAt = 0; // the service log's length when the user wrote it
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
    void SynchroniseIn(int process);
    void SyncFolder();
    void Tick();
    void HandOver();
    void KillAndRestart();
    void CloseProcess();
    void BothChange();
    void ModuleRename();
    void ModuleMove();
    void ModuleDelete();
    void ModuleShare();
    // A move out of the folder: the module's data object for an item of
    // the cache now; a target reads every file of it whole and the move is
    // settled, at once or steps later.
    void ModuleMoveOut();
    // The phases of a move out that are due (all of them when bNow).
    void AdvanceMoveOut(bool bNow);
    void TakeMoveOut();
    void SettleMoveOut();
    // Between two phases of a move out in one step: another machine's new
    // version of one of its files, a pass, or both sides changing one.
    void MeanwhileMoveOut();
    // A running process, drawn from the move out's own sequence.
    int MoveOutProcess();
    // A process ended: a data object it held goes with it, unsettled.
    void ForgetMoveOutOf(int process);
    void ServerFault();
    void LockFolder();
    void CheckSessionKept(int p, const std::string& what);
    void ForgetRemoved(const std::string& path);
    void CheckReportOnce(size_t process, const std::string& shown);
    void UnlockFolder();
    // The other client writes a file whose name differs only in letter case
    // from one the cache holds.
    void OtherClientCaseTwin();
    std::vector<std::string> CaseTwinCandidates() const;
    // The folder's rename or move of the file took its content to the new path.
    void MovedByModule(const std::string& from, const std::string& to, const std::string& cached,
                       const std::string& held);

    // The model and the user's hands on the cache.
    std::string NewContent(const std::string& path, size_t extra = 0);
    // A new version of exactly that size.
    std::string NewContentOfSize(const std::string& path, size_t size);
    // What the server holds under the path, read by the other client; false
    // when it holds nothing there.
    bool ServerContent(const std::string& path, std::string& content);
    void OtherClientWriteVersion(const std::string& path, bool sameSize, const std::string& verb, int depth = 0);
    // Waits until no upload of the path has been logged for longer than the
    // server's time resolution; where in the service's log that quiet began.
    size_t WaitForNoUploadOf(const std::string& path);
    void WriteUserFile(const std::string& path, const std::string& verb);
    bool OtherClientWrite(const std::string& path, const std::string& content);
    std::vector<std::string> LiveFiles(bool user, const std::string& prefix = "") const;
    std::vector<std::string> UserFolders() const;
    std::string VersionName(const std::string& path, const std::string& content) const;
    std::vector<std::string> NamesOfNewest(const std::string& path) const;
    // The version of the file (of "of", when given) that the cache holds at
    // the path, else its newest.
    std::string CachedVersion(const std::string& path, const std::string& of = "");
    // Whether the content is a version of the path that the user wrote or renamed here.
    bool WrittenHere(const std::string& path, const std::string& content) const;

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
    // The answer of a command, "" after a fault already noted.
    std::string Ask(int index, const std::vector<std::string>& words);
    // Boxes that a step may cause: texts they begin with.
    void NewLeftOutCause();
    void Allow(const std::string& boxText);
    void CollectNotes();
    void LogInAgain();
    // The service's log without the test's own requests that used up a
    // scripted fault nobody else met.
    static std::vector<ServiceControl::LoggedRequest> Log();
    // Requests of the log from index on that remove the name from the
    // server, made by a step that means to: the other client's delete, the
    // folder's rename, move or delete.
    void Excuse(size_t from, const std::string& path, bool below = false);
    // "time size" of what the server holds at the path, and of what the
    // catalogue records its cache copy was taken from; "" for none.
    std::string ServerStamp(const std::string& path);
    std::string CatalogBase(const std::string& path) const;
    size_t LoggedUploadsNow();

    // Settling and checking.
    bool Settle();
    void Check();
    // "in step 7", "while settling": when the service logged request index.
    std::string StepOfRequest(size_t index) const;
    bool LostToAnUploadInFlight(const std::string& path, const Version& version,
                                const std::vector<ServiceControl::LoggedRequest>& requests) const;
    bool ReplacedDuringItsUpload(const std::string& path, const Version& version,
                                 const std::vector<ServiceControl::LoggedRequest>& requests) const;
    bool SentOverAfterALookUp(const std::string& path, const Version& version,
                              const std::vector<ServiceControl::LoggedRequest>& requests) const;
    void CheckVersionsKept(const std::map<std::string, std::string>& serverFiles,
                           const std::map<std::string, std::string>& cacheFiles);
    // Whether the server holds the content under the path while the cache
    // holds the path's name in other letter case, and not the path: of two
    // such names the cache keeps one, the other is left out and told.
    static bool LeftOutForItsTwin(const std::string& path, const std::string& content,
                                  const std::map<std::string, std::string>& server,
                                  const std::map<std::string, std::string>& cache);
    void CheckServerAlwaysHeld();
    void CheckFolders(const std::set<std::string>& serverFolders);
    void CheckShares();
    // The other client's names in other letter case: each keeps its version
    // on the server, and the cache holds it only once the name it differs
    // from is gone; the catalogue lists one name of the two. Takes them out
    // of the maps, as the files the model knows are.
    void CheckCaseTwins(std::map<std::string, std::string>& server, std::map<std::string, std::string>& cache,
                        std::map<std::string, std::string>& expected);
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
    std::set<size_t> m_unstoredUploads;       // uploads a kill or a fault may have cut (log indexes)
    std::vector<std::string> m_story;
    std::vector<std::string> m_faults;
    std::vector<std::string> m_endState; // what the server and the cache held at the end
    std::string m_strReport;
    int m_nStep = 0;
    int m_nNames = 0;
    int m_nWrites = 0;
    size_t m_nLogAtPreviousStep = 0;
    // Where the service's log stood as each step began, and the settling.
    std::vector<size_t> m_stepLogStart;
    size_t m_nLogAtSettle = (size_t)-1;
    // Contents that a writer read before it replaced or deleted them: only
    // these may be gone at the end.
    std::set<std::string> m_superseded;
    std::vector<std::string> m_allowedBoxes;
    // The last report of left-out items each process showed, with the count
    // of steps that could leave items out when it was shown and the step it
    // was met in: not the same again for the same cause (another report
    // between, an item that came down since, tells of a change). A report
    // met in the step of a new cause may be a pass's from before it, which
    // ended only then. And every conflicted copy a kept-twice report named,
    // in all processes: none twice at all.
    struct LeftOutShown
    {
        std::string text;
        int causes;
        int step;
    };
    std::map<size_t, LeftOutShown> m_leftOutShown;
    std::set<std::string> m_keptTwiceShown;
    // Copies a move took off the server: their name may be told once more.
    std::set<std::string> m_keptTwiceRetold;
    int m_nLeftOutCauses = 0;
    int m_nLeftOutCauseStep = 0; // the step of the newest cause
    bool m_bLoginMayAsk = false; // after a connection the service cut
    std::set<int> m_loggedOut;   // processes whose login dialog was cancelled
    struct Excused
    {
        size_t from, to;
        std::string path;
        bool below; // and every name below it
        bool Covers(const std::string& name) const
        {
            return name == path || (below && name.compare(0, path.size() + 1, path + "/") == 0);
        }
    };
    std::vector<Excused> m_excused;
    std::set<std::string> m_refused;               // uploads a scripted fault refused
    std::map<std::string, int> m_shared;           // path -> the step that shared it
    std::string m_strLocked;                       // the cache folder that cannot be written, "" none
    std::map<std::string, unsigned> m_lockedModes; // its host paths' modes before
    int m_nUnlockAt = 0;
    struct CaseTwin
    {
        std::string original; // the name it differs from in letter case
        std::string content;
        int step;
    };
    std::map<std::string, CaseTwin> m_caseTwins; // "U3.txt" -> what the other client wrote there
    // Whether and what a move out does comes from a sequence of its own:
    // a seed's other steps stay as they were until its first move out.
    CSeededRandom m_moveRandom;
    struct MoveOut
    {
        int process = -1; // -1: none under way
        std::string id;   // the driver's number for its data object
        std::string item; // "d1" or "d1/u2.txt"
        bool folder = false;
        bool paste = false; // settled by a paste (a cut), else by the view after a drag
        int takeAt = 0, settleAt = 0;
        bool taken = false;
        std::string targetUnix, targetWin; // where the target writes
        int described = 0, read = 0;       // files, and those read whole
    };
    MoveOut m_moveOut;
    int m_nTargets = 0;
    // What targets received of the items that a move took off both sides:
    // the bytes themselves, as the target wrote them.
    std::set<std::string> m_delivered;
    // Files the user edited while the catalogue recorded another base for
    // the cache copy than the server's version: the edit may go beside it.
    std::set<std::string> m_mayKeepBeside;
};

// Fixture of the job tests: the test program's application object with a
// temporary installation folder, a cache root and its catalogue, a logged-in
// session without a connection, short job-loop intervals, and a window on
// the test thread that records what the job threads tell it.
#pragma once

#include "WinTest.h"

#include "CJobQueue.h"
#include "CJobRecord.h"
#include "CJobThread.h"
#include "CNSFApp.h"

#include <functional>
#include <string>
#include <vector>

extern CNSFApp theApp;

// A hidden top-level window on the creating thread that records every
// WM_JOB_DONE and WM_COMMAND sent to it, with what the job thread handed
// over during the call.
class CNotifyRecorder
{
public:
    struct Message
    {
        UINT message = 0;
        WPARAM wParam = 0;
        std::string text;             // ID_JOB_RESULT: the result text
        DWORD jobId = 0;              // WM_JOB_DONE: the working record's id
        HRESULT result = 0;           // WM_JOB_DONE: its result
        LPITEMIDLIST newItem = NULL;  // WM_JOB_DONE: the new item ID, taken over
        bool fromOtherThread = false; // sent by another thread
    };

    CNotifyRecorder();
    ~CNotifyRecorder();

    HWND Window() const { return m_hwnd; }
    // Called on the test thread while the sender waits, after recording.
    std::function<void(const Message&)> m_onMessage;
    std::vector<Message> Messages();
    size_t Count();
    bool WaitForCount(size_t n, DWORD dwTimeoutMs = 5000);

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd;
    CRITICAL_SECTION m_lock;
    std::vector<Message> m_messages;
};

// Starts a job loop over a queue and stops it (waiting for its end) when it
// goes.
class CJobLoop
{
public:
    explicit CJobLoop(CJobQueue* pQueue);
    ~CJobLoop();
    CJobThread* Thread() const { return m_pThread; }
    DWORD ThreadId() const { return m_dwThreadId; }
    void Stop();

private:
    CJobThread* m_pThread;
    HANDLE m_hThread;
    DWORD m_dwThreadId;
};

class JobsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A heap upload job of the files (paths below the cache root), with
    // the given sizes and flags.
    CJobRecord* MakeUpload(const std::vector<std::string>& names, LONGLONG nSize = 1000, BYTE bInCache = 0);
    static CJobRecord* MakeJob(LONG nType, HWND hNotify = NULL);

    // Windows path below the cache root.
    std::string Cache(const std::string& relative) const;
    // The catalogue file's text.
    std::string Catalog() const;
    void WriteCatalog(const std::string& text);
    // The saved jobs as "dest,size,inCache;..." per job, in file order.
    std::vector<std::string> SavedJobs() const;

    static void EmptyQueue(CJobQueue* pQueue);

    CTempDir m_dir;
    std::string m_cacheRoot; // Windows path
    CJobQueue* m_pQueueA = NULL;
    CJobQueue* m_pQueueB = NULL;

private:
    DWORD m_dwOldPause = 0;
    DWORD m_dwOldInterval = 0;
};

/*
 * Implements the job test fixture and its two helpers: a hidden window that records job
 * notifications on the test thread, and an object that runs a job thread over a queue until it is
 * stopped. SetUp points the shared application object at a temporary catalogue and cache root
 * under a logged-in session, empties both queues, and sets a zero save pause and a 20 ms loop
 * interval. TearDown restores those two values, empties the queues again and clears the session.
 * MakeUpload builds upload jobs naming files under the cache root, and SavedJobs reads the
 * catalogue's saved jobs back with that root stripped, so tests can compare short names.
 */
#include "JobsTest.h"

#include "CCatalogDocument.h"
#include "CatalogFile.h"
#include "NSFAtl.h"
#include "comdef.h"

#include <sstream>

// ---------------------------------------------------------------- recorder

CNotifyRecorder::CNotifyRecorder()
{
    InitializeCriticalSection(&m_lock);
    // The window class is registered once per process, and later recorders reuse it; the static
    // flag keeps RegisterClassA from being called a second time.
    static bool registered = false;
    if (!registered)
    {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = WndProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "JobsTestRecorder";
        RegisterClassA(&wc);
        registered = true;
    }
    m_hwnd = CreateWindowA("JobsTestRecorder", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, GetModuleHandleA(NULL), NULL);
    // Stores this object on the window so the static WndProc can find it; a message arriving
    // before this call finds a null pointer and goes to DefWindowProcA.
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, (LONG_PTR)this);
}

CNotifyRecorder::~CNotifyRecorder()
{
    // Destroying the window first stops any further recording before the list is walked and freed.
    DestroyWindow(m_hwnd);
    IMalloc* pMalloc = NULL;
    SHGetMalloc(&pMalloc);
    for (Message& m : m_messages)
    {
        // The only memory this recorder owns is the item IDs it took over from job records, and it
        // frees them with the shell allocator.
        if (m.newItem && pMalloc)
            pMalloc->Free(m.newItem);
    }
    if (pMalloc)
        pMalloc->Release();
    DeleteCriticalSection(&m_lock);
}

LRESULT CALLBACK CNotifyRecorder::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CNotifyRecorder* self = (CNotifyRecorder*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (self && (msg == WM_JOB_DONE || msg == WM_COMMAND))
    {
        Message m;
        m.message = msg;
        m.wParam = wParam;
        // ISMEX_SEND is set when another thread sent the message with SendMessage; a message this
        // thread sent to itself leaves the flag clear.
        m.fromOtherThread = (InSendMessageEx(NULL) & ISMEX_SEND) != 0;
        if (msg == WM_JOB_DONE && lParam)
        {
            CJobRecord* pJob = (CJobRecord*)lParam;
            m.jobId = pJob->GetJobId();
            m.result = pJob->m_hrResult;
            // Takes ownership of the new item ID: the record's pointer is cleared, so the record
            // no longer holds it, and the destructor frees it.
            m.newItem = pJob->m_pidlNew;
            pJob->m_pidlNew = NULL;
        }
        if (msg == WM_COMMAND && wParam == ID_JOB_RESULT && lParam)
            m.text = (LPCSTR) * (const CString*)lParam;
        EnterCriticalSection(&self->m_lock);
        self->m_messages.push_back(m);
        LeaveCriticalSection(&self->m_lock);
        // The callback runs after the message is stored and outside the lock, while the sending
        // thread is still blocked in its call.
        if (self->m_onMessage)
            self->m_onMessage(m);
        // The sender's SendMessage returns 1 for WM_JOB_DONE and 0 for WM_COMMAND.
        return msg == WM_JOB_DONE ? 1 : 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

std::vector<CNotifyRecorder::Message> CNotifyRecorder::Messages()
{
    EnterCriticalSection(&m_lock);
    // The copy is taken under the lock so the caller can read it while other threads keep sending.
    // Copies share the newItem pointers, which stay owned by the recorder.
    std::vector<Message> copy = m_messages;
    LeaveCriticalSection(&m_lock);
    return copy;
}

size_t CNotifyRecorder::Count()
{
    EnterCriticalSection(&m_lock);
    size_t n = m_messages.size();
    LeaveCriticalSection(&m_lock);
    return n;
}

bool CNotifyRecorder::WaitForCount(size_t n, DWORD dwTimeoutMs)
{
    // The wait goes through PumpUntil because a SendMessage from another thread to this window is
    // only handled while this thread processes its messages.
    return PumpUntil([&] { return Count() >= n; }, dwTimeoutMs);
}

// ---------------------------------------------------------------- job loop

CJobLoop::CJobLoop(CJobQueue* pQueue)
    : m_pThread(NULL)
    , m_hThread(NULL)
    , m_dwThreadId(0)
{
    m_pThread = BeginJobThread(JobThreadMain, pQueue);
    if (m_pThread)
    {
        // Keeps a separate handle with SYNCHRONIZE access only, so that Stop can wait for the
        // thread's end on a handle of its own.
        DuplicateHandle(GetCurrentProcess(), m_pThread->m_hThread, GetCurrentProcess(), &m_hThread, SYNCHRONIZE, FALSE,
                        0);
        m_dwThreadId = m_pThread->m_nThreadID;
    }
}

CJobLoop::~CJobLoop()
{
    Stop();
}

void CJobLoop::Stop()
{
    // After the first call m_pThread is null, so a second Stop, including the one in the
    // destructor, does nothing.
    if (!m_pThread)
        return;
    SetEvent(m_pThread->m_hStopEvent);
    // The loop may be inside a SendMessage to a window of this thread.
    PumpUntil([&] { return WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0; }, 10000);
    // The handle is closed whether or not the thread ended within the 10000 ms wait.
    CloseHandle(m_hThread);
    m_hThread = NULL;
    m_pThread = NULL;
}

// ---------------------------------------------------------------- fixture

void JobsTest::SetUp()
{
    ASSERT_TRUE(m_dir.IsValid());
    // Each test starts from an empty catalogue at user\Parcelane.xml, the same file that Catalog,
    // WriteCatalog and SavedJobs use.
    ASSERT_TRUE(m_dir.WriteFile("user\\Parcelane.xml", "<parcelane><folders/></parcelane>"));
    m_cacheRoot = m_dir.Win("user");
    {
        CSingleLock lock(&theApp.m_csSession, TRUE);
        theApp.m_strCacheRoot = m_cacheRoot.c_str();
        theApp.m_strCatalogPath = m_dir.Win("user\\Parcelane.xml").c_str();
        theApp.m_bLoggedIn = TRUE;
        theApp.m_bSessionStarted = TRUE;
    }
    m_pQueueA = theApp.m_pInteractiveQueue;
    m_pQueueB = theApp.m_pUploadQueue;
    EmptyQueue(m_pQueueA);
    EmptyQueue(m_pQueueB);
    // The previous pause and interval are kept so that TearDown can put them back.
    m_dwOldPause = SetCatalogSavePause(0);
    m_dwOldInterval = CJobThread::SetLoopInterval(20);
}

void JobsTest::TearDown()
{
    CJobThread::SetLoopInterval(m_dwOldInterval);
    SetCatalogSavePause(m_dwOldPause);
    // Emptying the queues again keeps jobs a test left behind from reaching the next test.
    EmptyQueue(m_pQueueA);
    EmptyQueue(m_pQueueB);
    CSingleLock lock(&theApp.m_csSession, TRUE);
    theApp.m_bLoggedIn = FALSE;
    theApp.m_bSessionStarted = FALSE;
    theApp.m_bRefreshPending = FALSE;
    theApp.m_strCacheRoot.Empty();
    theApp.m_strCatalogPath.Empty();
}

void JobsTest::EmptyQueue(CJobQueue* pQueue)
{
    while (pQueue->GetCount() > 0)
        pQueue->RemoveCurrent();
}

CJobRecord* JobsTest::MakeJob(LONG nType, HWND hNotify)
{
    CJobRecord* pJob = new CJobRecord();
    pJob->m_nType = nType;
    pJob->m_hNotifyWnd = hNotify;
    return pJob;
}

CJobRecord* JobsTest::MakeUpload(const std::vector<std::string>& names, LONGLONG nSize, BYTE bInCache)
{
    // Every item gets the same size and in-cache flag. For example, "a.bin" gives the source
    // C:\src\a.bin and the cache path <cacheRoot>\a.bin.
    CJobRecord* pJob = MakeJob(JOB_UPLOAD);
    pJob->m_dwDropEffect = 1;
    for (const std::string& name : names)
    {
        UploadItem item;
        item.m_strSource = ("C:\\src\\" + name).c_str();
        item.m_strCachePath = Cache(name).c_str();
        item.m_nSize = nSize;
        item.m_bInCache = bInCache;
        pJob->m_vecItems.push_back(item);
    }
    return pJob;
}

std::string JobsTest::Cache(const std::string& relative) const
{
    return m_cacheRoot + "\\" + relative;
}

std::string JobsTest::Catalog() const
{
    return m_dir.ReadFile("user\\Parcelane.xml");
}

void JobsTest::WriteCatalog(const std::string& text)
{
    ASSERT_TRUE(m_dir.WriteFile("user\\Parcelane.xml", text));
}

std::vector<std::string> JobsTest::SavedJobs() const
{
    std::vector<std::string> jobs;
    // The catalogue is parsed as a COM XML document, so COM is initialised around it. The inner
    // block releases the document and node pointers before CoUninitialize.
    CoInitialize(NULL);
    {
        CCatalogDocument doc;
        if (doc.LoadFile(m_dir.Win("user\\Parcelane.xml").c_str()))
        {
            IXMLDOMNodeListPtr list = doc.Select("/parcelane/jobs/job");
            for (long i = 0; i < CCatalogDocument::Count(list); ++i)
            {
                std::ostringstream out;
                IXMLDOMNodeListPtr files = CCatalogDocument::Select(list->Getitem(i), "CopyFiles/file");
                for (long j = 0; j < CCatalogDocument::Count(files); ++j)
                {
                    CString dest, size, inCache;
                    IXMLDOMNodePtr file = files->Getitem(j);
                    CCatalogDocument::GetAttribute(file, "dest", dest);
                    CCatalogDocument::GetAttribute(file, "size", size);
                    CCatalogDocument::GetAttribute(file, "inCache", inCache);
                    std::string name = (LPCSTR)dest;
                    // Strips the cache root and its backslash only when dest begins with both, so
                    // <root>\a.txt becomes a.txt and any other path stays whole.
                    if (name.compare(0, m_cacheRoot.size() + 1, m_cacheRoot + "\\") == 0)
                        name = name.substr(m_cacheRoot.size() + 1);
                    // Each file gives name:size:inCache, and files are joined by commas within a
                    // job, for example "a.bin:1000:0,b.bin:1000:0".
                    out << (j ? "," : "") << name << ":" << (LPCSTR)size << ":" << (LPCSTR)inCache;
                }
                jobs.push_back(out.str());
            }
        }
    }
    CoUninitialize();
    return jobs;
}

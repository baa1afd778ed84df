// The upload jobs that queue B saves in the catalogue and reloads at the
// first login.
#include "JobsTest.h"

#include "CJobQueue.h"
#include "CJobRecord.h"

namespace
{
// Empties the queue while collecting, for each job, its files' names after the last backslash of
// the cache path, joined by commas. Because the queue is left empty, each test calls this last.
std::vector<std::string> Names(CJobQueue& queue)
{
    // Oldest first, as they will run.
    std::vector<std::string> names;
    CJobRecord work;
    std::vector<CJobRecord*> kept;
    while (queue.CopyCurrent(work))
    {
        std::string job;
        for (const UploadItem& item : work.m_vecItems)
        {
            std::string path = (LPCSTR)item.m_strCachePath;
            // Where a path has no backslash, rfind gives npos and npos + 1 wraps to 0, so the
            // whole path is used.
            job += (job.empty() ? "" : ",") + path.substr(path.rfind('\\') + 1);
        }
        names.push_back(job);
        queue.RemoveCurrent();
    }
    return names;
}
} // namespace

using SavedJobsTest = JobsTest;

// Saving keeps only plain upload jobs and writes them newest first, while the sync and publish
// jobs are left out. Loading enqueues jobs in the saved order, so after a reload the newest upload
// runs first. The third number of each saved file follows MakeUpload's third argument.
TEST_F(SavedJobsTest, UploadsAreSavedNewestFirstAndReloadedInReverse)
{
    m_pQueueB->Enqueue(MakeUpload({"a1.txt", "a2.txt"}, 100, 1));
    m_pQueueB->Enqueue(MakeJob(JOB_SYNC_ALL));
    m_pQueueB->Enqueue(MakeJob(JOB_UPLOAD_PUBLISH));
    m_pQueueB->Enqueue(MakeUpload({"b.txt"}, 200));
    m_pQueueB->Enqueue(MakeUpload({"c.txt"}, 300));
    m_pQueueB->SaveQueuedJobs();

    // Only the uploads, newest first; the folders stay as they were.
    EXPECT_EQ((std::vector<std::string>{"c.txt:300:0", "b.txt:200:0", "a1.txt:100:1,a2.txt:100:1"}), SavedJobs());
    // The save adds jobs next to the existing folders element without changing it.
    EXPECT_NE(std::string::npos, Catalog().find("<folders/>"));
    EXPECT_NE(std::string::npos, Catalog().find("<CopyFiles DropEffect=\"1\" FileOpFlags=\"0\">"));

    // Saving again replaces the jobs element instead of adding one.
    m_pQueueB->SaveQueuedJobs();
    EXPECT_EQ(3u, SavedJobs().size());
    // The first and last "<jobs>" are at the same offset only if exactly one jobs element exists.
    EXPECT_EQ(Catalog().find("<jobs>"), Catalog().rfind("<jobs>"));

    // The queue is emptied first so that the loaded jobs are the only ones in it.
    EmptyQueue(m_pQueueB);
    m_pQueueB->LoadQueuedJobs();
    EXPECT_EQ((std::vector<std::string>{"c.txt", "b.txt", "a1.txt,a2.txt"}), Names(*m_pQueueB));
}

TEST_F(SavedJobsTest, ReloadedJobIsAnUploadWithWhatWasLeftToDo)
{
    CJobRecord* pJob = MakeUpload({"done.txt", "copied.txt", "new.txt"}, 10);
    pJob->m_dwDropEffect = 1;
    pJob->m_nFileOpFlags = 2;
    pJob->m_vecItems[0].m_bUploaded = 1;
    pJob->m_vecItems[1].m_bInCache = 1;
    pJob->m_vecItems[1].m_nDone = 7;
    m_pQueueB->Enqueue(pJob);
    m_pQueueB->SaveQueuedJobs();
    EmptyQueue(m_pQueueB);

    m_pQueueB->LoadQueuedJobs();
    ASSERT_EQ(1, m_pQueueB->GetCount());
    CJobRecord work;
    ASSERT_TRUE(m_pQueueB->CopyCurrent(work));
    EXPECT_EQ(JOB_UPLOAD, work.m_nType);
    EXPECT_EQ(NULL, work.m_pFolder);
    EXPECT_EQ(1u, work.m_dwDropEffect);
    EXPECT_EQ(2u, work.m_nFileOpFlags);
    ASSERT_EQ(2, work.GetFileCount());
    EXPECT_STREQ("C:\\src\\copied.txt", work.m_vecItems[0].m_strSource);
    EXPECT_EQ(Cache("copied.txt"), (LPCSTR)work.m_vecItems[0].m_strCachePath);
    EXPECT_TRUE(work.m_vecItems[0].m_bInCache);
    EXPECT_EQ(0, work.m_vecItems[0].m_nDone);
    EXPECT_FALSE(work.m_vecItems[0].m_bUploaded);
    EXPECT_FALSE(work.m_vecItems[1].m_bInCache);
    EXPECT_EQ(10, work.m_vecItems[1].m_nSize);
}

// Sizes are written as full 64-bit decimals: 5 GB + 3 as 5368709123, and 2 GB as 2147483648, one
// past the largest signed 32-bit value.
TEST_F(SavedJobsTest, SizesOfTwoGigabytesAndMoreComeBack)
{
    const LONGLONG GB = 1024LL * 1024 * 1024;
    m_pQueueB->Enqueue(MakeUpload({"two.iso"}, 2 * GB));
    m_pQueueB->Enqueue(MakeUpload({"five.iso"}, 5 * GB + 3));
    m_pQueueB->SaveQueuedJobs();
    EXPECT_EQ((std::vector<std::string>{"five.iso:5368709123:0", "two.iso:2147483648:0"}), SavedJobs());
    EmptyQueue(m_pQueueB);

    // The job saved first, five.iso, is the first to come back.
    m_pQueueB->LoadQueuedJobs();
    CJobRecord work;
    ASSERT_TRUE(m_pQueueB->CopyCurrent(work));
    EXPECT_EQ(5 * GB + 3, work.m_vecItems[0].m_nSize);
    m_pQueueB->RemoveCurrent();
    ASSERT_TRUE(m_pQueueB->CopyCurrent(work));
    EXPECT_EQ(2 * GB, work.m_vecItems[0].m_nSize);
}

// Of the eight saved jobs, three load. A job is dropped when it has no CopyFiles, no FileOpFlags,
// a file without inCache, or a dest outside the cache root, either elsewhere or through "..". A
// job whose CopyFiles has no files still loads.
TEST_F(SavedJobsTest, SavedFormsOfOlderClientsAndBadJobs)
{
    // Each saved job is read on its own: what is wrong with one job drops
    // that job alone.
    std::string root = m_cacheRoot + "\\";
    auto file = [&](const std::string& name, const std::string& attrs) {
        return "<file source=\"C:\\src\\" + name + "\" dest=\"" + root + name + "\" " + attrs + "/>";
    };
    // The root is m_cacheRoot plus a backslash, so file() builds dests inside the cache root
    // unless the name climbs out.
    WriteCatalog("<parcelane><folders/><jobs>"
                 // The low 32 bits of a 3 GB size, written as a signed number.
                 "<job><CopyFiles DropEffect=\"1\" FileOpFlags=\"0\">" +
                 file("old.iso", "size=\"-1073741824\" inCache=\"0\"") +
                 "</CopyFiles></job>"
                 "<job/>" // no CopyFiles
                 "<job><CopyFiles DropEffect=\"1\">" +
                 file("noflags.txt", "size=\"1\" inCache=\"0\"") +
                 "</CopyFiles></job>"
                 "<job><CopyFiles DropEffect=\"1\" FileOpFlags=\"0\">" +
                 file("nocache.txt", "size=\"1\"") +
                 "</CopyFiles></job>"
                 "<job><CopyFiles DropEffect=\"1\" FileOpFlags=\"0\">"
                 "<file source=\"C:\\evil.txt\" dest=\"C:\\Windows\\evil.txt\" size=\"1\" inCache=\"0\"/>"
                 "</CopyFiles></job>"
                 "<job><CopyFiles DropEffect=\"1\" FileOpFlags=\"0\">"
                 "<file source=\"C:\\evil.txt\" dest=\"" +
                 root +
                 "..\\..\\evil.txt\" size=\"1\" inCache=\"0\"/>"
                 "</CopyFiles></job>"
                 "<job><CopyFiles DropEffect=\"x\" FileOpFlags=\"0\">" +
                 file("two.txt", "size=\"junk\" inCache=\"2\"") + file("one.txt", "size=\"12\" inCache=\"1\"") +
                 "</CopyFiles></job>"
                 "<job><CopyFiles DropEffect=\"1\" FileOpFlags=\"0\"/></job>"
                 "</jobs></parcelane>");

    // The driver counts dialogs, so the test can check that loading reports bad saved jobs
    // silently.
    CDialogDriver driver;
    m_pQueueB->LoadQueuedJobs();
    EXPECT_EQ(0u, driver.ShownCount()) << "no report for bad saved jobs";

    ASSERT_EQ(3, m_pQueueB->GetCount());
    CJobRecord work;
    ASSERT_TRUE(m_pQueueB->CopyCurrent(work));
    ASSERT_EQ(1, work.GetFileCount());
    // The value -1073741824 is read as its unsigned 32-bit form, 3221225472, which is 3 GB.
    EXPECT_EQ(3LL * 1024 * 1024 * 1024, work.m_vecItems[0].m_nSize);
    m_pQueueB->RemoveCurrent();

    ASSERT_TRUE(m_pQueueB->CopyCurrent(work));
    EXPECT_EQ(0u, work.m_dwDropEffect); // no number reads as 0
    ASSERT_EQ(2, work.GetFileCount());
    // A size of "junk" reads as 0, and an inCache of 2 is not taken as in the cache.
    EXPECT_EQ(0, work.m_vecItems[0].m_nSize);
    EXPECT_FALSE(work.m_vecItems[0].m_bInCache); // only 1 is "in the cache"
    EXPECT_TRUE(work.m_vecItems[1].m_bInCache);
    m_pQueueB->RemoveCurrent();

    // Everything of it uploaded: a job with nothing left.
    ASSERT_TRUE(m_pQueueB->CopyCurrent(work));
    EXPECT_EQ(JOB_UPLOAD, work.m_nType);
    EXPECT_EQ(0, work.GetFileCount());
}

// Queue A writes nothing. Queue B writes nothing while no catalogue file exists and saves its jobs
// at the next save that finds one. An empty queue writes an empty jobs element.
TEST_F(SavedJobsTest, NothingIsWrittenWithoutACatalogueOrForTheInteractiveQueue)
{
    // Queue A keeps nothing.
    m_pQueueA->Enqueue(MakeUpload({"a.txt"}));
    m_pQueueA->SaveQueuedJobs();
    EXPECT_EQ("<parcelane><folders/></parcelane>", Catalog());

    // No catalogue yet: the jobs are saved at the next save that finds one.
    ASSERT_TRUE(DeleteFileA(m_dir.Win("user\\Parcelane.xml").c_str()));
    m_pQueueB->Enqueue(MakeUpload({"b.txt"}));
    m_pQueueB->SaveQueuedJobs();
    EXPECT_FALSE(m_dir.Exists("user\\Parcelane.xml"));
    WriteCatalog("<parcelane><folders/></parcelane>");
    m_pQueueB->SaveQueuedJobs();
    EXPECT_EQ((std::vector<std::string>{"b.txt:1000:0"}), SavedJobs());

    // The last job gone: an empty jobs element.
    EmptyQueue(m_pQueueB);
    m_pQueueB->SaveQueuedJobs();
    EXPECT_TRUE(SavedJobs().empty());
    EXPECT_NE(std::string::npos, Catalog().find("<jobs/>"));
}

// The \x01 in the source stops only that job from being written. The jobs on both sides of it are
// saved and no dialog is shown.
TEST_F(SavedJobsTest, JobThatCannotBeWrittenLeavesTheOthersSaved)
{
    CJobRecord* pBad = MakeUpload({"bad.txt"});
    pBad->m_vecItems[0].m_strSource = "C:\\src\\bad\x01.txt";
    m_pQueueB->Enqueue(MakeUpload({"first.txt"}));
    m_pQueueB->Enqueue(pBad);
    m_pQueueB->Enqueue(MakeUpload({"last.txt"}));
    CDialogDriver driver;
    m_pQueueB->SaveQueuedJobs();
    EXPECT_EQ((std::vector<std::string>{"last.txt:1000:0", "first.txt:1000:0"}), SavedJobs());
    EXPECT_EQ(0u, driver.ShownCount());
}

// A document whose root is not the catalogue's root is neither changed by a save nor read by a
// load.
TEST_F(SavedJobsTest, DocumentWithoutCatalogueRootIsLeftAlone)
{
    // A document that is not a catalogue at all is left alone.
    WriteCatalog("<other/>");
    m_pQueueB->Enqueue(MakeUpload({"a.txt"}));
    m_pQueueB->SaveQueuedJobs();
    EXPECT_EQ("<other/>", Catalog());
    EmptyQueue(m_pQueueB);
    m_pQueueB->LoadQueuedJobs();
    EXPECT_EQ(0, m_pQueueB->GetCount());
}

// The updater's log writer and its job queue.
#include "CLogFile.h"
#include "CUpdateJob.h"
#include "CUpdateJobQueue.h"
#include "WinTest.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Splits the log's text at CRLF pairs. Text after the last CRLF gets a "<no line end>" marker, so
// a missing final line end fails the comparisons; e.g. "a\r\nb" gives "a" and "b<no line end>". A
// bare LF stays inside its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.IsValid());
        m_path = m_tmp.Win("log.txt");
    }
    std::vector<std::string> Read() const { return Lines(m_tmp.ReadFile("log.txt")); }

    CTempDir m_tmp;
    std::string m_path;
};

TEST_F(LogFileTest, LinesCarryNameTimeAndMessageWithCrLf)
{
    CLogFile log;
    log.Open(m_path.c_str(), TRUE);
    EXPECT_TRUE(log.Write("first %d", 1));
    log.SetApplicationName("Parcelane Updater");
    EXPECT_TRUE(log.Write("%s", "No updates available."));

    std::vector<std::string> lines = Read();
    ASSERT_EQ(2u, lines.size());
    // Month, day, four-digit year from 2000 on, then hours, minutes and seconds, each in two
    // digits.
    const std::string time = "[01][0-9]/[0-3][0-9]/20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
    // Open names the log after the program file, without folder and extension.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("test_updater_log : " + time + " : first 1"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Parcelane Updater : " + time + " : No updates available.")))
        << lines[1];

    // Turning the time off keeps the name prefix; turning the name off as well leaves only the
    // message.
    log.SetWithTime(FALSE);
    EXPECT_TRUE(log.Write("untimed"));
    log.SetWithName(FALSE);
    EXPECT_TRUE(log.Write("bare"));
    lines = Read();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("Parcelane Updater : untimed", lines[2]);
    EXPECT_EQ("bare", lines[3]);
}

TEST_F(LogFileTest, KeepAppendsAndOtherwiseStartsAfresh)
{
    ASSERT_TRUE(m_tmp.WriteFile("log.txt", "earlier\r\n"));
    CLogFile log;
    log.Open(m_path.c_str(), TRUE);
    log.SetWithName(FALSE);
    log.SetWithTime(FALSE);
    log.Write("kept");
    EXPECT_EQ((std::vector<std::string>{"earlier", "kept"}), Read());

    CLogFile fresh;
    // Opening without keeping must remove the earlier file at once, before anything is written.
    fresh.Open(m_path.c_str(), FALSE);
    EXPECT_FALSE(m_tmp.Exists("log.txt"));
}

TEST_F(LogFileTest, DisabledUnopenedAndUnwritableLogs)
{
    CLogFile unopened;
    // Write on a log that was never opened returns FALSE.
    EXPECT_FALSE(unopened.Write("nowhere"));

    CLogFile log;
    log.Open(m_path.c_str(), TRUE);
    // A NULL format fails.
    EXPECT_FALSE(log.Write(NULL));
    log.SetEnabled(FALSE);
    // A disabled log reports success but writes nothing, so the file is never created.
    EXPECT_TRUE(log.Write("silent"));
    EXPECT_FALSE(m_tmp.Exists("log.txt"));

    CLogFile lost;
    lost.Open(m_tmp.Win("missing\\log.txt").c_str(), TRUE);
    // A log in a folder that does not exist fails on Write.
    EXPECT_FALSE(lost.Write("dropped"));
}

TEST_F(LogFileTest, LongMessagesAreCutTo2999Characters)
{
    CLogFile log;
    log.Open(m_path.c_str(), TRUE);
    log.SetWithName(FALSE);
    log.SetWithTime(FALSE);
    std::string text(5000, 'x');
    EXPECT_TRUE(log.Write("%s", text.c_str()));
    std::vector<std::string> lines = Read();
    ASSERT_EQ(1u, lines.size());
    // Of the 5000 characters only the first 2999 are written, on one line.
    EXPECT_EQ(std::string(2999, 'x'), lines[0]);
}

// Text from outside stays on its line, and every escaped form reads back
// one way only: a backslash is escaped too.
TEST_F(LogFileTest, EscapedTextIsOneUnambiguousLine)
{
    struct Case
    {
        std::string text;
        const char* logged;
    } cases[] = {
        {"Updated registry key all-good.", "Updated registry key all-good."},
        {"a\r\nb", "a\\r\\nb"},
        {"tab\there", "tab\\there"},
        {"back\\slash \\r", "back\\\\slash \\\\r"},
        {std::string("\x01\x1f\x7f", 3), "\\x01\\x1F\\x7F"},
        {"caf\xe9", "caf\xe9"},
        {"", ""},
    };
    CLogFile log;
    log.Open(m_path.c_str(), TRUE);
    log.SetWithName(FALSE);
    log.SetWithTime(FALSE);
    std::vector<std::string> expected;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.logged, std::string(CLogFile::Escaped(c.text.c_str()))) << c.text;
        // The escaped text goes through "%s" so that any percent sign in it is never read as a
        // format directive.
        EXPECT_TRUE(log.Write("%s", (LPCSTR)CLogFile::Escaped(c.text.c_str())));
        expected.push_back(c.logged);
    }
    EXPECT_EQ(expected, Read());
}

struct Writer
{
    CLogFile* log;
    int id;
};

// Thread body: each of two writers sends 200 lines through the one shared CLogFile.
DWORD WINAPI WriteLines(LPVOID p)
{
    Writer* w = static_cast<Writer*>(p);
    for (int i = 0; i < 200; i++)
        w->log->Write("writer %d line %03d ..................................................", w->id, i);
    return 0;
}

TEST_F(LogFileTest, LinesOfConcurrentWritersStayWhole)
{
    CLogFile log;
    log.Open(m_path.c_str(), TRUE);
    Writer writers[2] = {{&log, 1}, {&log, 2}};
    HANDLE threads[2];
    for (int i = 0; i < 2; i++)
        threads[i] = CreateThread(NULL, 0, WriteLines, &writers[i], 0, NULL);
    // Waits up to 60 seconds for both writers. Then all 400 lines must be whole, each matching
    // name, time and a full run of 50 dots, which would fail if writes interleaved.
    WaitForMultipleObjects(2, threads, TRUE, 60000);
    for (HANDLE h : threads)
        CloseHandle(h);

    std::vector<std::string> lines = Read();
    ASSERT_EQ(400u, lines.size());
    std::regex whole("test_updater_log : .* : writer [12] line [0-9]{3} \\.{50}");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(UpdateJobQueueTest, JobsComeOutInTheOrderTheyWentIn)
{
    CUpdateJobQueue queue;
    // Pop on an empty queue returns NULL.
    EXPECT_EQ(NULL, queue.Pop());
    HWND windows[3] = {(HWND)1, (HWND)2, (HWND)3};
    for (HWND w : windows)
        queue.Push(new CUpdateJob(w));
    // Each job carries the HWND it was built with, so the order out can be checked against the
    // order in.
    EXPECT_EQ(3, queue.GetCount());
    for (HWND w : windows)
    {
        CUpdateJob* job = queue.Pop();
        ASSERT_TRUE(job != NULL);
        EXPECT_EQ(w, job->m_hWnd);
        delete job;
    }
    EXPECT_EQ(NULL, queue.Pop());
    // Jobs left in a queue go with it.
    queue.Push(new CUpdateJob(NULL));
}
} // namespace

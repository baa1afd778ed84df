// Uploads and downloads: contents, sizes on the wire, resume, progress,
// what a failed transfer leaves behind, and a file written while it is sent.
#include "ServiceSession.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <unistd.h>

namespace
{

// Fixed messages expected in GetResponseMessage when an upload or a download fails on the
// transport or local side. Several tests compare them with EXPECT_STREQ, so they must match
// exactly.
const char kUploadPhrase[] = "An error has occurred while attempting to upload a file.";
const char kDownloadPhrase[] = "An error has occurred while attempting to download a file.";

// Deterministic contents: each byte comes from one step of a linear congruential generator started
// from a fixed seed, so two calls with the same size return identical strings. A test can
// therefore regenerate the expected data instead of keeping a copy. Bytes cover the whole range,
// zero included, so a transfer that stops at a NUL or alters line endings shows up as a mismatch.
std::string Bytes(size_t size)
{
    std::string data(size, '\0');
    unsigned value = 12345;
    for (char& c : data)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the overflow is defined. The cast to char
        // keeps bits 16 to 23 of the new state.
        value = value * 1103515245u + 12345u;
        c = static_cast<char>(value >> 16);
    }
    return data;
}

// Records what a transfer reported: the last byte count, the number of callbacks, and whether any
// count fell below the one before it.
class ProgressLog : public ProgressSink
{
public:
    void OnProgress(long bytesDone) override
    {
        // One drop sets decreased for good; later rises do not clear it.
        if (bytesDone < last)
            decreased = true;
        last = bytesDone;
        ++calls;
    }
    long last = 0;
    int calls = 0;
    bool decreased = false;
};

// The base class is built before this member, so alice logs in against an already running service
// and every test starts with a live session.
class Transfers : public ServiceSession
{
protected:
    std::unique_ptr<IServerConnection> alice = LoggedIn("alice");
};

TEST_F(Transfers, RoundTripKeepsEveryByteAndReportsProgress)
{
    // Above 1 MiB libcurl asks for "100 Continue" first.
    const std::string data = Bytes(3 * 1024 * 1024 + 17);
    // The extra 17 bytes keep the size off a round boundary: 3 * 1048576 + 17 = 3145745 bytes.
    WriteFile(Local("big.bin"), data);
    ProgressLog up;
    CResponse uploaded;
    // An upload's result code is the service's return code, 0 here, with its message. A download's
    // result code below is 200, the HTTP status, and it carries no message.
    ASSERT_TRUE(alice->UploadFile(Local("big.bin").c_str(), "docs/big.bin", 0, &uploaded, &up));
    EXPECT_EQ(0, uploaded.GetResultCode());
    EXPECT_STREQ("The file has been uploaded.", uploaded.GetResponseMessage());
    EXPECT_EQ(data, ReadFile(service.storagePath("alice", "docs/big.bin")));
    // The last progress report must equal the full size, 3145745, and the counts must never go
    // backwards.
    EXPECT_EQ(static_cast<long>(data.size()), up.last);
    EXPECT_FALSE(up.decreased);

    ProgressLog down;
    CResponse downloaded;
    ASSERT_TRUE(alice->DownloadFile("docs/big.bin", Local("back.bin").c_str(), &downloaded, &down));
    EXPECT_EQ(200, downloaded.GetResultCode());
    EXPECT_EQ(nullptr, downloaded.GetResponseMessage());
    EXPECT_EQ(data, ReadFile(Local("back.bin")));
    EXPECT_EQ(static_cast<long>(data.size()), down.last);
    // More than one call shows the download reports as it goes, not only once at the end.
    EXPECT_GT(down.calls, 1);
    // Exactly these two names may be in the scratch folder, so the download must leave no
    // temporary or partial file beside its target.
    EXPECT_EQ((std::vector<std::string>{"back.bin", "big.bin"}), FilesIn(scratch.path));
}

TEST_F(Transfers, DownloadReplacesAnOlderCopy)
{
    // The old copy is longer than the five bytes of "hello". Reading back exactly "hello" shows
    // the file was replaced, not overwritten in place with the old tail still there.
    WriteFile(Local("a.txt"), "an older and longer local copy");
    CResponse response;
    ASSERT_TRUE(alice->DownloadFile("docs/a.txt", Local("a.txt").c_str(), &response, nullptr));
    EXPECT_EQ("hello", ReadFile(Local("a.txt")));
}

TEST_F(Transfers, FailedDownloadLeavesThePreviousCopy)
{
    struct Case
    {
        const char* name;
        std::string remote;
        ScriptRule rule;         // empty route: none
        const char* information; // null: any libcurl text
    };
    // The scripted body carries return code -4, yet every case expects -111. A refused or dropped
    // download therefore reports the transport failure code, not the body's code.
    auto scripted = [](const std::string& action, int status = 200) {
        ScriptRule rule;
        rule.route = "/authz/downloadfile";
        rule.action = action;
        rule.status = status;
        rule.body = "<response><return>-4</return><message>no</message></response>";
        // libcurl retries once on a fresh connection when a reused one
        // closes unanswered, so a drop holds for the whole case.
        rule.times = -1;
        return rule;
    };
    // Information "" requires exactly empty information. nullptr, for the drop, only requires some
    // non-empty text, whose wording comes from libcurl.
    const std::vector<Case> cases = {
        {"missing on the server", "docs/none.txt", {}, ""},
        {"refused with 403", "docs/a.txt", scripted("reply", 403), ""},
        {"connection dropped", "docs/a.txt", scripted("drop"), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(Local("keep.txt"), "previous copy");
        // The missing-file case needs no scripting: the file is simply absent on the server.
        if (!c.rule.route.empty())
            service.script(c.rule);
        CResponse response;
        EXPECT_FALSE(alice->DownloadFile(c.remote.c_str(), Local("keep.txt").c_str(), &response, nullptr));
        EXPECT_EQ(-111, response.GetResultCode());
        EXPECT_STREQ(kDownloadPhrase, response.GetResponseMessage());
        ASSERT_NE(nullptr, response.GetResponseInformation());
        if (c.information != nullptr)
        {
            EXPECT_STREQ(c.information, response.GetResponseInformation());
        }
        else
        {
            EXPECT_STRNE("", response.GetResponseInformation());
        }
        EXPECT_FALSE(response.IsLocalFailure()) << "the server's or the network's failure, not this side's";
        EXPECT_EQ("previous copy", ReadFile(Local("keep.txt")));
        EXPECT_EQ(std::vector<std::string>{"keep.txt"}, FilesIn(scratch.path)); // no leftovers
        // A times -1 rule never expires, so it must be cleared before the next case.
        service.clear();
    }
    // Nothing there before: nothing there after.
    CResponse response;
    // A target that did not exist before a failed download must not exist after it, not even as an
    // empty file.
    EXPECT_FALSE(alice->DownloadFile("docs/none.txt", Local("new.txt").c_str(), &response, nullptr));
    EXPECT_FALSE(Exists(Local("new.txt")));
}

TEST_F(Transfers, LocalFileProblems)
{
    WriteFile(Local("small.txt"), "0123456789");
    // local is false only for the two resume cases, where the caller's position is wrong and the
    // file itself is fine.
    struct Case
    {
        const char* name;
        std::function<bool(CResponse*)> call;
        const char* phrase;
        const char* information;
        bool local; // the local file failed (not the caller's arguments)
    };
    // small.txt holds 10 bytes, so 11 is past the end. A position of 10 passes this check, as
    // ResumeSendsTheRestWithTheFullSize shows.
    const std::vector<Case> cases = {
        {"upload of a missing file",
         [&](CResponse* r) { return alice->UploadFile(Local("none").c_str(), "x", 0, r, nullptr); }, kUploadPhrase,
         "The file to be uploaded could not be found.", true},
        {"upload of a folder",
         [&](CResponse* r) { return alice->UploadFile(scratch.path.c_str(), "x", 0, r, nullptr); }, kUploadPhrase,
         "The file to be uploaded could not be found.", true},
        {"resume past the end",
         [&](CResponse* r) { return alice->UploadFile(Local("small.txt").c_str(), "x", 11, r, nullptr); },
         kUploadPhrase, "The resume position is past the end of the file.", false},
        {"negative resume",
         [&](CResponse* r) { return alice->UploadFile(Local("small.txt").c_str(), "x", -1, r, nullptr); },
         kUploadPhrase, "The resume position is negative.", false},
        {"download into a missing folder",
         [&](CResponse* r) { return alice->DownloadFile("docs/a.txt", Local("no/such/file").c_str(), r, nullptr); },
         kDownloadPhrase, "The file to be downloaded could not be opened.", true},
        {"download onto a folder",
         [&](CResponse* r) { return alice->DownloadFile("docs/a.txt", scratch.path.c_str(), r, nullptr); },
         kDownloadPhrase, "The file to be downloaded could not be opened.", true},
        {"shared download into a missing folder",
         [&](CResponse* r) {
             return alice->DownloadShared("alice", "docs/a.txt", Local("no/such/file").c_str(), r, nullptr);
         },
         kDownloadPhrase, "The file to be downloaded could not be opened.", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        service.clear();
        CResponse response;
        EXPECT_FALSE(c.call(&response));
        EXPECT_EQ(-111, response.GetResultCode());
        EXPECT_STREQ(c.phrase, response.GetResponseMessage());
        EXPECT_STREQ(c.information, response.GetResponseInformation());
        EXPECT_EQ(c.local, response.IsLocalFailure());
        // The flag travels with the response's copies.
        EXPECT_EQ(c.local, CResponse(response).IsLocalFailure());
    }
    // No failed call may leave a file in scratch, not even a partly created path under the missing
    // folder.
    EXPECT_EQ(std::vector<std::string>{"small.txt"}, FilesIn(scratch.path));
    // The handles went back to the pool: the session works on.
    CResponse after;
    EXPECT_TRUE(alice->DownloadFile("docs/a.txt", Local("a.txt").c_str(), &after, nullptr));
}

TEST_F(Transfers, ResumeSendsTheRestWithTheFullSize)
{
    const std::string data = Bytes(1000);
    WriteFile(Local("r.bin"), data);
    CResponse first;
    ASSERT_TRUE(alice->UploadFile(Local("r.bin").c_str(), "docs/r.bin", 0, &first, nullptr));
    service.clear();
    CResponse resumed;
    EXPECT_TRUE(alice->UploadFile(Local("r.bin").c_str(), "docs/r.bin", 100, &resumed, nullptr))
        << resumed.GetResponseMessage();
    std::vector<RecordedRequest> sent = Requests();
    ASSERT_EQ(1u, sent.size());
    // The query announces filesize=1000, the whole file, while the body carries only the rest:
    // 1000 - 100 = 900 bytes of Content-Length.
    EXPECT_EQ("resource=r.bin&apikey=test-api-key&filesize=1000", sent[0].query);
    EXPECT_EQ(900, sent[0].contentLength);
    EXPECT_EQ(data, ReadFile(service.storagePath("alice", "docs/r.bin")));
    // A resume position equal to the size passes the library's own check;
    // libcurl then refuses to send an empty rest.
    service.clear();
    CResponse complete;
    EXPECT_FALSE(alice->UploadFile(Local("r.bin").c_str(), "docs/r.bin", 1000, &complete, nullptr));
    EXPECT_STREQ(curl_easy_strerror(CURLE_PARTIAL_FILE), complete.GetResponseInformation());
    // No request reached the service: the refusal happened before anything was sent.
    EXPECT_TRUE(Requests().empty());
}

// Written while it is sent, a file would reach the server as a mix of two
// versions: the upload stops, and the server keeps nothing of it.
class RewriteOnFirstProgress : public ProgressSink
{
public:
    RewriteOnFirstProgress(std::function<void()> rewrite)
        : m_rewrite(rewrite)
    {
    }
    // The rewrite runs once, at the first report with a positive count. For a 16 MiB file, the
    // change lands after sending has begun and well before it ends. m_done keeps later reports
    // from rewriting again.
    void OnProgress(long bytesDone) override
    {
        if (bytesDone > 0 && !m_done)
        {
            m_done = true;
            m_rewrite();
        }
    }

private:
    std::function<void()> m_rewrite;
    bool m_done = false;
};

TEST_F(Transfers, AFileWrittenWhileItIsSentIsNotStored)
{
    // Far more than the sockets hold: most of it is read after the write.
    const size_t kSize = 16u << 20;
    const std::string path = Local("w.bin");
    struct Case
    {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"rewritten in place",
         [&] {
             // "r+b" opens for update without truncating, so the first 7 bytes change while the
             // size stays the same. The next cases grow the file by 4 bytes and cut it to 1000.
             FILE* f = fopen(path.c_str(), "r+b");
             fwrite("changed", 1, 7, f);
             fclose(f);
         }},
        {"grown",
         [&] {
             FILE* f = fopen(path.c_str(), "ab");
             fwrite("more", 1, 4, f);
             fclose(f);
         }},
        {"cut short", [&] { ASSERT_EQ(0, truncate(path.c_str(), 1000)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Writing the file afresh undoes the previous case's change before the next upload.
        WriteFile(path, Bytes(kSize));
        RewriteOnFirstProgress sink(c.write);
        CResponse response;
        EXPECT_FALSE(alice->UploadFile(path.c_str(), "docs/w.bin", 0, &response, &sink));
        EXPECT_STREQ(kUploadPhrase, response.GetResponseMessage());
        EXPECT_STREQ("The file to be uploaded changed while it was being sent.", response.GetResponseInformation());
        // access returns nonzero when the path is absent: the server stored neither a partial nor
        // a mixed copy.
        EXPECT_NE(0, access(service.storagePath("alice", "docs/w.bin").c_str(), F_OK)) << "nothing stored";
    }
    // Sent again unchanged, it is stored whole.
    const std::string data = Bytes(kSize);
    WriteFile(path, data);
    CResponse again;
    // Without a sink nothing rewrites the file, so the same 16 MiB now arrive and are stored
    // whole.
    EXPECT_TRUE(alice->UploadFile(path.c_str(), "docs/w.bin", 0, &again, nullptr)) << again.GetResponseInformation();
    EXPECT_EQ(data, ReadFile(service.storagePath("alice", "docs/w.bin")));
}

TEST_F(Transfers, FilesOfTwoGibibytesAndMoreAnnounceTheirSize)
{
    // A sparse file: the service refuses the missing folder before the body
    // is sent, so only the announced sizes travel.
    const long long size = (2LL << 30) + 1;
    int fd = open(Local("huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate extends the empty file to the full size without writing any data.
    ASSERT_EQ(0, ftruncate(fd, size));
    close(fd);
    CResponse response;
    EXPECT_FALSE(alice->UploadFile(Local("huge.bin").c_str(), "missing/huge.bin", 0, &response, nullptr));
    EXPECT_EQ(-20, response.GetResultCode());
    EXPECT_STREQ("The target folder does not exist.", response.GetResponseMessage());
    std::vector<RecordedRequest> sent = Requests();
    // sent[1] is the upload: both its query and its Content-Length carry the full 2147483649
    // bytes.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("resource=huge.bin&apikey=test-api-key&filesize=2147483649", sent[1].query);
    EXPECT_EQ(size, sent[1].contentLength);
}

TEST_F(Transfers, UploadRepliesAreRead)
{
    WriteFile(Local("f.txt"), "data");
    struct Case
    {
        const char* name;
        ScriptRule rule;
        bool succeeds;
        int code;
        const char* message;
        const char* information;
    };
    // A reply rule is used up by its one upload. A drop rule never expires, because libcurl
    // retries once on a fresh connection; it is harmless only because the drop case comes last and
    // nothing clears it.
    auto rule = [](const std::string& action, const std::string& body) {
        ScriptRule r;
        r.method = "PUT";
        r.route = "/authz/uploadfile";
        r.action = action;
        r.body = body;
        r.times = action == "drop" ? -1 : 1;
        return r;
    };
    // Code 5 with no message counts as success: the call returns true, and the message is the
    // parse-failure phrase.
    const std::vector<Case> cases = {
        {"empty reply", rule("reply", ""), false, -111, "Unable to parse the XML response.", "The response was empty."},
        {"malformed reply", rule("malformed", ""), false, -111, "Unable to parse the XML response.", nullptr},
        {"code without message", rule("reply", "<response><return>5</return></response>"), true, 5,
         "Unable to parse the XML response.", nullptr},
        {"server refusal", rule("reply", "<response><return>-12</return><message>short</message></response>"), false,
         -12, "short", nullptr},
        {"dropped", rule("drop", ""), false, -111, kUploadPhrase, curl_easy_strerror(CURLE_GOT_NOTHING)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        service.script(c.rule);
        CResponse response;
        EXPECT_EQ(c.succeeds, alice->UploadFile(Local("f.txt").c_str(), "docs/f.txt", 0, &response, nullptr));
        EXPECT_EQ(c.code, response.GetResultCode());
        EXPECT_STREQ(c.message, response.GetResponseMessage());
        EXPECT_STREQ(c.information, response.GetResponseInformation());
    }
}

} // namespace

// The read-only file stream over a cached file and the format enumerator.
#include "DragDropTest.h"

#include "CEnumFormatEtc.h"
#include "CFileStream.h"
#include "CTakenContent.h"

#include <functional>

namespace
{
// A target stream that keeps what it is given and the size of every write;
// it can fail from a given write on.
class CRecordingStream : public IStream
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream))
        {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // Release only counts down and never deletes, because each test keeps its recorder on the
    // stack; the count starts at 1 from m_cRef.
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // A write is refused with STG_E_MEDIUMFULL once the number of recorded writes equals
    // m_nFailAt; with the default -1 that never happens. For example, m_nFailAt = 1 takes the
    // first write and refuses the second.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if ((int)m_writes.size() == m_nFailAt)
            return STG_E_MEDIUMFULL;
        m_writes.push_back(cb);
        m_data.append((const char*)pv, cb);
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

    // Sizes of the accepted writes in order; the chunking cases compare this list whole.
    std::vector<ULONG> m_writes;
    std::string m_data;
    // Index of the first write to refuse; -1 refuses none.
    int m_nFailAt = -1;

private:
    ULONG m_cRef = 1;
};

class FileStreamTest : public DragDropTest
{
protected:
    void SetUp() override
    {
        DragDropTest::SetUp();
        // 5000 bytes cycling through 23 letters, so the text at an offset depends on the offset
        // modulo 23, and a chunk copied from the wrong place usually differs.
        for (int i = 0; i < 5000; i++)
            m_content += (char)('a' + i % 23);
        MakeFile("big.bin", m_content);
        // An empty file for the end-of-file and taken-marking cases.
        MakeFile("empty.bin", "");
    }

    // Opens a stream over the cached copy with no taken record; on failure it returns nullptr,
    // which callers stop on with ASSERT_TRUE.
    IStream* Open(const char* pszName)
    {
        IStream* pStream = nullptr;
        EXPECT_EQ(S_OK, CFileStream::Create(Cache(pszName).c_str(), &pStream));
        return pStream;
    }

    static ULONGLONG SeekTo(IStream* pStream, LONGLONG move, DWORD origin, HRESULT expected = S_OK)
    {
        LARGE_INTEGER li;
        li.QuadPart = move;
        ULARGE_INTEGER pos;
        // Preset so that a Seek which leaves the new position unwritten shows up as a wrong value.
        pos.QuadPart = 12345;
        EXPECT_EQ(expected, pStream->Seek(li, origin, &pos));
        return pos.QuadPart;
    }

    std::string m_content;
};

TEST_F(FileStreamTest, ReadsTheFileAndAnswersSFalseAtItsEnd)
{
    IStream* pStream = Open("big.bin");
    ASSERT_TRUE(pStream);
    std::string read;
    char buffer[3000];
    ULONG cb = 77;
    // Asks for 3000 of the 5000 bytes; the second read asks for 3000 again and gets only the
    // remaining 2000.
    EXPECT_EQ(S_OK, pStream->Read(buffer, sizeof buffer, &cb));
    EXPECT_EQ(3000u, cb);
    read.append(buffer, cb);
    EXPECT_EQ(S_OK, pStream->Read(buffer, sizeof buffer, &cb));
    EXPECT_EQ(2000u, cb) << "the rest";
    read.append(buffer, cb);
    EXPECT_EQ(m_content, read);
    // Preset to 77 so that a read at the end must write 0 back, not leave the count alone.
    cb = 77;
    EXPECT_EQ(S_FALSE, pStream->Read(buffer, sizeof buffer, &cb));
    EXPECT_EQ(0u, cb);
    EXPECT_EQ(S_FALSE, pStream->Read(buffer, sizeof buffer, NULL));

    // Write is refused, yet it must still clear the caller's count to 0.
    ULONG cbWritten = 5;
    EXPECT_EQ(E_NOTIMPL, pStream->Write("x", 1, &cbWritten));
    EXPECT_EQ(0u, cbWritten);
    // A count of 0 shows the test held the only reference.
    EXPECT_EQ(0u, pStream->Release());

    IStream* pEmpty = Open("empty.bin");
    ASSERT_TRUE(pEmpty);
    cb = 77;
    EXPECT_EQ(S_FALSE, pEmpty->Read(buffer, sizeof buffer, &cb));
    EXPECT_EQ(0u, cb);
    pEmpty->Release();
}

TEST_F(FileStreamTest, SeeksFromEachOriginAndIgnoresOthers)
{
    IStream* pStream = Open("big.bin");
    ASSERT_TRUE(pStream);
    // Positions trace as 100, then 100+50 = 150, then 150-10 = 140, then 5000-10 = 4990 from the
    // end.
    EXPECT_EQ(100u, SeekTo(pStream, 100, STREAM_SEEK_SET));
    EXPECT_EQ(150u, SeekTo(pStream, 50, STREAM_SEEK_CUR));
    EXPECT_EQ(140u, SeekTo(pStream, -10, STREAM_SEEK_CUR));
    EXPECT_EQ(4990u, SeekTo(pStream, -10, STREAM_SEEK_END));
    // Origin 3 is no STREAM_SEEK value; the call still answers S_OK and leaves the position at
    // 4990.
    EXPECT_EQ(4990u, SeekTo(pStream, 7, 3)) << "an unknown origin does not move";
    char buffer[20];
    ULONG cb = 0;
    // From 4990 only 10 of the 20 asked bytes remain, so the read gives the file's tail.
    EXPECT_EQ(S_OK, pStream->Read(buffer, sizeof buffer, &cb));
    EXPECT_EQ(m_content.substr(4990), std::string(buffer, cb));
    EXPECT_EQ(5000u, SeekTo(pStream, 0, STREAM_SEEK_END));
    EXPECT_EQ(S_FALSE, pStream->Read(buffer, sizeof buffer, &cb));
    LARGE_INTEGER zero = {};
    // A NULL new-position pointer is accepted.
    EXPECT_EQ(S_OK, pStream->Seek(zero, STREAM_SEEK_SET, NULL));
    pStream->Release();
}

TEST_F(FileStreamTest, CopyToMovesTheCountInChunksOf400)
{
    struct Case
    {
        LONGLONG start;
        ULONGLONG count;
        std::vector<ULONG> writes;
    } cases[] = {
        {0, 1000, {400, 400, 200}}, {0, 400, {400}}, {0, 0, {}}, {4800, 1000, {200}}, {5000, 1000, {}},
    };
    for (const Case& c : cases)
    {
        IStream* pStream = Open("big.bin");
        ASSERT_TRUE(pStream);
        SeekTo(pStream, c.start, STREAM_SEEK_SET);
        CRecordingStream target;
        ULARGE_INTEGER count, read, written;
        count.QuadPart = c.count;
        // Preset to 99 so that a copy which writes nothing must still report 0 read and written.
        read.QuadPart = written.QuadPart = 99;
        EXPECT_EQ(S_OK, pStream->CopyTo(&target, count, &read, &written));
        EXPECT_EQ(c.writes, target.m_writes) << "from " << c.start << " count " << c.count;
        ULONGLONG total = 0;
        for (ULONG n : c.writes)
            total += n;
        EXPECT_EQ(total, read.QuadPart);
        EXPECT_EQ(total, written.QuadPart);
        EXPECT_EQ(m_content.substr((size_t)c.start, (size_t)total), target.m_data);
        pStream->Release();
    }
}

TEST_F(FileStreamTest, CopyToStopsAtTheTargetsError)
{
    IStream* pStream = Open("big.bin");
    ASSERT_TRUE(pStream);
    CRecordingStream target;
    // The first 400-byte chunk is accepted and the second refused, so CopyTo must return the
    // target's error and report the 400 bytes it did move as both read and written.
    target.m_nFailAt = 1;
    ULARGE_INTEGER count, read, written;
    count.QuadPart = 5000;
    EXPECT_EQ(STG_E_MEDIUMFULL, pStream->CopyTo(&target, count, &read, &written));
    EXPECT_EQ(std::vector<ULONG>{400}, target.m_writes);
    EXPECT_EQ(400u, written.QuadPart);
    EXPECT_EQ(400u, read.QuadPart);
    // A NULL target is refused with E_POINTER.
    EXPECT_EQ(E_POINTER, pStream->CopyTo(NULL, count, &read, &written));
    pStream->Release();
}

TEST_F(FileStreamTest, MarksItsFileTakenOnlyWhenEveryByteWasReadFromTheStart)
{
    auto read = [](IStream* pStream, ULONG cb) {
        std::vector<char> buffer(cb + 1);
        ULONG cbRead = 0;
        pStream->Read(buffer.data(), cb, &cbRead);
    };
    // Passes NULL for the read and written counts, which CopyTo must accept.
    auto copy = [](IStream* pStream, ULONGLONG cb) {
        CRecordingStream target;
        ULARGE_INTEGER count;
        count.QuadPart = cb;
        pStream->CopyTo(&target, count, NULL, NULL);
    };
    struct Case
    {
        const char* what;
        const char* file;
        std::function<void(IStream*)> target;
        bool taken;
    } cases[] = {
        {"read in two parts", "big.bin", [&](IStream* p) { read(p, 3000), read(p, 3000); }, true},
        {"read in one go", "big.bin", [&](IStream* p) { read(p, 5000); }, true},
        {"copied whole", "big.bin", [&](IStream* p) { copy(p, 5000); }, true},
        {"all but the last byte", "big.bin", [&](IStream* p) { read(p, 4999); }, false},
        {"copied in part", "big.bin", [&](IStream* p) { copy(p, 4000); }, false},
        {"a gap skipped", "big.bin", [&](IStream* p) { read(p, 100), SeekTo(p, 200, STREAM_SEEK_SET), read(p, 5000); },
         false},
        {"read from the end", "big.bin", [&](IStream* p) { SeekTo(p, 0, STREAM_SEEK_END), read(p, 10); }, false},
        {"a part read again, then the rest", "big.bin",
         [&](IStream* p) { read(p, 300), SeekTo(p, 100, STREAM_SEEK_SET), read(p, 4900); }, true},
        {"never read", "big.bin", [](IStream*) {}, false},
        {"an empty file read", "empty.bin", [&](IStream* p) { read(p, 10); }, true},
        {"an empty file never read", "empty.bin", [](IStream*) {}, false},
    };
    for (const Case& c : cases)
    {
        CTakenContent* pTaken = new CTakenContent;
        IStream* pStream = nullptr;
        // The stream gets the taken record and index 3; the record is checked only after the
        // stream's last reference is gone, and index 2 must stay unmarked, so marking touches only
        // the given index.
        ASSERT_EQ(S_OK, CFileStream::Create(Cache(c.file).c_str(), &pStream, pTaken, 3));
        c.target(pStream);
        EXPECT_EQ(0u, pStream->Release());
        EXPECT_EQ(c.taken, (bool)pTaken->IsReadWhole(3)) << c.what;
        EXPECT_FALSE(pTaken->IsReadWhole(2)) << c.what;
        pTaken->Release();
    }
}

TEST_F(FileStreamTest, OpeningFailsForWhatIsNoReadableFile)
{
    // Preset to a non-null value so that a failed Create must clear the out pointer to NULL.
    IStream* pStream = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(E_FAIL, CFileStream::Create(Cache("missing.bin").c_str(), &pStream));
    EXPECT_EQ(NULL, pStream);
    MakeFolder("Folder");
    // An existing folder is refused like a missing file.
    EXPECT_EQ(E_FAIL, CFileStream::Create(Cache("Folder").c_str(), &pStream));
    // A NULL out pointer is refused with E_POINTER before anything is opened.
    EXPECT_EQ(E_POINTER, CFileStream::Create(Cache("big.bin").c_str(), NULL));
}

TEST_F(FileStreamTest, KeepsTheFileOpenForReadersAndWritersAndAnswersItsInterfaces)
{
    IStream* pStream = Open("big.bin");
    ASSERT_TRUE(pStream);
    // Another writer may still open the file (the cache is shared).
    HANDLE hFile = CreateFileA(Cache("big.bin").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, hFile);
    CloseHandle(hFile);
    ISequentialStream* pSequential = nullptr;
    // Only the stream interfaces are answered; IDataObject is refused.
    EXPECT_EQ(S_OK, pStream->QueryInterface(IID_ISequentialStream, (void**)&pSequential));
    pSequential->Release();
    IDataObject* pData = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pStream->QueryInterface(IID_IDataObject, (void**)&pData));
    IStream* pClone = reinterpret_cast<IStream*>(1);
    // Clone and Stat are refused; only their return codes are checked.
    EXPECT_EQ(E_NOTIMPL, pStream->Clone(&pClone));
    STATSTG stat;
    EXPECT_EQ(E_NOTIMPL, pStream->Stat(&stat, STATFLAG_NONAME));
    // The reference added by QueryInterface was released above, so this one is the last.
    EXPECT_EQ(0u, pStream->Release());
}

TEST(FormatEnumeratorTest, HandsOutOneEntryPerCallInItsOrder)
{
    IEnumFORMATETC* pEnum = nullptr;
    ASSERT_EQ(S_OK, CEnumFormatEtc::Create(&pEnum));
    struct Entry
    {
        UINT cf;
        DWORD tymed;
    } expected[] = {
        {g_cfFileGroupDescriptor, TYMED_HGLOBAL}, {g_cfFileContents, TYMED_ISTREAM},
        {g_cfPerformedDropEffect, TYMED_HGLOBAL}, {g_cfPasteSucceeded, TYMED_HGLOBAL},
        {g_cfPreferredDropEffect, TYMED_HGLOBAL}, {CF_HDROP, TYMED_HGLOBAL},
    };
    for (const Entry& e : expected)
    {
        ASSERT_NE(0u, e.cf) << "the module registers its formats at start";
        FORMATETC formats[5];
        // Filled with a byte pattern so that fields Next leaves unset cannot pass by chance.
        memset(formats, 0xCC, sizeof formats);
        ULONG fetched = 0;
        // Asking for 5 gives only 1 entry with S_OK, one per call.
        EXPECT_EQ(S_OK, pEnum->Next(5, formats, &fetched));
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(e.cf, formats[0].cfFormat);
        EXPECT_EQ(e.tymed, formats[0].tymed);
        EXPECT_EQ(NULL, formats[0].ptd);
        EXPECT_EQ((DWORD)DVASPECT_CONTENT, formats[0].dwAspect);
        EXPECT_EQ(-1, formats[0].lindex);
    }
    FORMATETC format;
    // Preset so that Next at the end must write 0.
    ULONG fetched = 7;
    EXPECT_EQ(S_FALSE, pEnum->Next(5, &format, &fetched));
    EXPECT_EQ(0u, fetched);

    EXPECT_EQ(S_OK, pEnum->Reset());
    // From the start, skipping 2 lands on the third entry, g_cfPerformedDropEffect.
    EXPECT_EQ(S_OK, pEnum->Skip(2));
    EXPECT_EQ(S_OK, pEnum->Next(1, &format, NULL));
    EXPECT_EQ(g_cfPerformedDropEffect, format.cfFormat);
    // Skipping past the end still answers S_OK here; the next Next then answers S_FALSE.
    EXPECT_EQ(S_OK, pEnum->Skip(10));
    EXPECT_EQ(S_FALSE, pEnum->Next(1, &format, NULL));

    // A NULL output array is refused with E_POINTER.
    EXPECT_EQ(E_POINTER, pEnum->Next(1, NULL, &fetched));
    IEnumFORMATETC* pClone = reinterpret_cast<IEnumFORMATETC*>(1);
    EXPECT_EQ(E_NOTIMPL, pEnum->Clone(&pClone));
    EXPECT_EQ(0u, pEnum->Release());
}
} // namespace

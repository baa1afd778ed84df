/*
 * Performs the library's HTTP requests through libcurl. Text requests (login, GET, POST, DELETE)
 * collect the reply into a size-bounded string; uploads stream a local file that is checked for
 * change as it is read; downloads write into a DownloadTarget that is committed only after a
 * complete 200 reply. Each request leases an easy handle from a pool guarded by m_poolLock, sets
 * all its options afresh, performs, counts new connections, and then turns an overflow, a local
 * file failure or a transport error into a CException, or into false with a text in out. A login
 * stores the r_sessionid cookie that later requests send back. libcurl's global state is set up by
 * the first client and torn down by the last, through a counted lock.
 */
#include "CHttpClient.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <sys/stat.h>
#include <thread>

#include <openssl/x509_vfy.h>

#include "DownloadTarget.h"
#include "ProgressSink.h"

namespace
{

const char kSource[] = "CHttpClient";
// 256 KiB, given to libcurl as the receive buffer size for downloads only.
const long kDownloadBufferSize = 256 * 1024;
const char kNoHandle[] = "Unable to obtain a valid handle for the HTTP request.";
const char kNoMemory[] = "Unable to allocate memory for a needed resource.";
const char kUploadNotFound[] = "The file to be uploaded could not be found.";
const char kUploadChanged[] = "The file to be uploaded changed while it was being sent.";
const char kDownloadNotOpened[] = "The file to be downloaded could not be opened.";
const char kLineBreak[] = "A request header value holds a line break.";
const char kLoginUnknown[] = "An unknown error occurred while attempting HTTP authentication.";
const char kGetUnknown[] = "An unknown error occurred while attempting to make an HTTP GET request.";
const char kPostUnknown[] = "An unknown error occurred while attempting to make an HTTP POST request.";
const char kPutUnknown[] = "An unknown error occurred while attempting to perform an HTTP file upload.";
const char kGetFileUnknown[] = "An unknown error occurred while attempting to perform an HTTP file download.";
const char kDeleteUnknown[] = "An unknown error occurred while attempting to perform an HTTP DELETE request.";
const char kUnparsable[] = "Unable to parse the XML response.";
// A header text bigger than this is no server's: libcurl bounds each line,
// not their number.
const long long kMaximumHeaderBytes = 1024 * 1024;

// A function-local static, so the mutex exists before any client is built, whatever the order in
// which static objects are constructed.
std::mutex& GlobalLock()
{
    static std::mutex lock;
    return lock;
}
// Number of live clients; read and changed only under GlobalLock.
int g_clientCount = 0;

// A general failure with no message, the given information, the source "CHttpClient", an empty
// function name and the caller's line.
CException Failure(const char* information, int line)
{
    return CException(PL_GENERAL_FAILURE, nullptr, information, kSource, "", line);
}

// The local file of a transfer could not be opened, read or written.
CException LocalFailure(const char* information, int line)
{
    CException failure = Failure(information, line);
    failure.SetLocalFailure(true);
    return failure;
}

// Runs a request body; a CException passes unchanged, anything else becomes
// the request's unknown-error failure.
template <typename Body> bool Guarded(const char* unknownError, Body body)
{
    try
    {
        return body();
    }
    catch (const CException&)
    {
        throw;
    }
    catch (...)
    {
        // bad_alloc and any other exception from the body end here, so a request's caller only
        // ever sees a CException.
        throw Failure(unknownError, __LINE__);
    }
}

// Why the peer's certificate was refused, from OpenSSL's verification
// result; "" when libcurl has none. A chain that fails verification ends
// the handshake with OpenSSL's code. libcurl checks the host name itself
// once the chain passed, and refuses a mismatch before it stores OpenSSL's
// result: the result then still holds its "not yet verified" mark
// (X509_V_ERR_UNSPECIFIED), or X509_V_OK.
std::string CertificateReason(CURL* handle)
{
    // Stays X509_V_OK only if libcurl stores nothing; a failed query returns "" instead of
    // guessing.
    long verify = X509_V_OK;
    if (curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verify) != CURLE_OK)
        return std::string();
    switch (verify)
    {
    // OK or the unverified mark after a refused peer means the chain passed and the host name did
    // not, as the comment above sets out; the two mismatch codes say it directly.
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "the server's certificate is for another host name";
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "the server's certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "the server's certificate is not valid yet";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return "the server's certificate is self-signed and not trusted by the certificate bundle";
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "the server's certificate is not trusted by the certificate bundle";
    default:
        // Any other code is named by OpenSSL's own text in brackets.
        return std::string("the server's certificate was refused (") + X509_verify_cert_error_string(verify) + ")";
    }
}

// The transport's text for a failed transfer; a refused certificate names
// its reason after libcurl's own text.
std::string TransferError(CURL* handle, CURLcode result)
{
    std::string text = curl_easy_strerror(result);
    // Only a verification refusal gains a reason, giving text such as libcurl's own message
    // followed by ": the server's certificate has expired"; every other code keeps libcurl's text
    // alone.
    if (result == CURLE_PEER_FAILED_VERIFICATION)
    {
        std::string reason = CertificateReason(handle);
        if (!reason.empty())
            text += ": " + reason;
    }
    return text;
}

long long SecondsOf(std::chrono::milliseconds duration)
{
    // Whole seconds, truncated: 1500 ms gives 1, 999 ms gives 0.
    return static_cast<long long>(duration.count() / 1000);
}

// The text without the blanks and tabs around it.
std::string Trimmed(const std::string& text)
{
    // "  ab \t" gives "ab"; a text of nothing but blanks and tabs gives "".
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool HoldsLineBreak(const std::string& text)
{
    // Used on header names, header values and the cookie, so that none of them can start another
    // header line.
    return text.find_first_of("\r\n") != std::string::npos;
}

// Owns a curl_slist and frees it in the destructor; Append keeps the old list when growth fails
// and throws bad_alloc, so no line is lost or leaked.
class HeaderList
{
public:
    HeaderList()
        : m_list(nullptr)
    {
    }
    ~HeaderList() { curl_slist_free_all(m_list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    void Append(const std::string& line)
    {
        curl_slist* grown = curl_slist_append(m_list, line.c_str());
        if (grown == nullptr)
            throw std::bad_alloc();
        m_list = grown;
    }
    curl_slist* Get() const { return m_list; }

private:
    curl_slist* m_list;
};

// The body of an upload: the open file as it was when the upload began. A
// file written meanwhile would reach the server as a mix of two versions
// (and, grown, overrun the announced length into the connection's next
// request), so reading stops the transfer once the file's size or last
// write has moved, and never goes past the size announced.
class InputFile
{
public:
    explicit InputFile(const std::string& path)
        : m_file(std::fopen(path.c_str(), "rb"))
    {
        // Open only when the file opened, fstat worked and it is a regular file; a directory or
        // pipe counts as not found. m_status is the snapshot that both the announced size and the
        // change check rely on.
        m_bOpen = m_file != nullptr && fstat(fileno(m_file), &m_status) == 0 && S_ISREG(m_status.st_mode);
    }
    ~InputFile()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool IsOpen() const { return m_bOpen; }
    long long Size() const { return static_cast<long long>(m_status.st_size); }
    bool Changed() const { return m_bChanged; }

    // Bytes for the request, 0 at the announced end; -1 on a read error or
    // a change.
    long long Read(char* buffer, size_t wanted)
    {
        // The remaining count comes from the snapshot size, so a file that grew is never read past
        // the announced length. With size 10, position 8 and 16 wanted, 2 bytes are read.
        long long left = Size() - m_position;
        if (left <= 0)
            return 0;
        size_t bytes = std::fread(buffer, 1, std::min<size_t>(wanted, static_cast<size_t>(left)), m_file);
        // A zero count with the error flag set is a read error; a zero count without it falls
        // through to the change check.
        if (bytes == 0 && std::ferror(m_file))
            return -1;
        struct stat now;
        // After every read the size and the nanosecond modification time are compared with the
        // snapshot; any difference sets m_bChanged, so PutFile reports kUploadChanged instead of a
        // transport error.
        if (fstat(fileno(m_file), &now) != 0 || now.st_size != m_status.st_size ||
            now.st_mtim.tv_sec != m_status.st_mtim.tv_sec || now.st_mtim.tv_nsec != m_status.st_mtim.tv_nsec)
        {
            m_bChanged = true;
            return -1;
        }
        m_position += static_cast<long long>(bytes);
        return static_cast<long long>(bytes);
    }
    bool Seek(long long offset, int origin)
    {
        if (fseeko(m_file, static_cast<off_t>(offset), origin) != 0)
            return false;
        // The position is taken from ftello, so after a rewind to 0 Read again has the whole size
        // left to send.
        m_position = static_cast<long long>(ftello(m_file));
        return true;
    }

private:
    FILE* m_file;
    struct stat m_status = {};
    bool m_bOpen = false;
    bool m_bChanged = false;
    long long m_position = 0;
};

} // namespace

// The first client initialises libcurl's globals; counting under the lock keeps two clients built
// at once from both doing it.
void CurlGlobalAcquire()
{
    std::lock_guard<std::mutex> lock(GlobalLock());
    if (g_clientCount == 0)
        curl_global_init(CURL_GLOBAL_ALL);
    ++g_clientCount;
}

// The last release cleans up; each Acquire must be matched by one Release, as the constructor and
// destructor do.
void CurlGlobalRelease()
{
    std::lock_guard<std::mutex> lock(GlobalLock());
    if (--g_clientCount == 0)
        curl_global_cleanup();
}

// A text reply or header text growing toward its bound; past it the
// transfer is aborted and the reply refused.
struct CHttpClient::ReplySink
{
    // Where accepted bytes are appended.
    std::string* text;
    // Bytes the text may hold at most.
    long long limit;
    // Set by AppendToString when a chunk would pass the limit; the chunk is then refused and the
    // transfer aborted.
    bool overflowed;
};

// Called after the transfer and before its result is checked: an overflow aborts libcurl with a
// write error, and this turns it into an unparsable-reply failure naming the bound instead. When
// both overflowed, the reply's limit is named.
void CHttpClient::RefuseOverflow(const ReplySink& reply, const ReplySink& headers)
{
    if (!reply.overflowed && !headers.overflowed)
        return;
    std::string information =
        "The reply is larger than " + std::to_string(reply.overflowed ? reply.limit : headers.limit) + " bytes.";
    throw CException(PL_GENERAL_FAILURE, kUnparsable, information.c_str(), kSource, "", __LINE__);
}

// Holds a pooled handle for the length of one request.
class CHttpClient::HandleLease
{
public:
    // The handle is taken in the constructor, which may throw before there is anything to release,
    // and given back in the destructor on every exit path, thrown failures included.
    explicit HandleLease(CHttpClient& client)
        : m_client(client)
        , m_handle(client.AcquireHandle())
    {
    }
    ~HandleLease() { m_client.ReleaseHandle(m_handle); }
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;
    CURL* Get() const { return m_handle; }

private:
    CHttpClient& m_client;
    CURL* m_handle;
};

// m_prebuiltError is built here so that AcquireHandle has an out-of-memory failure ready when the
// pool cannot grow. The low-speed window starts at 60 seconds and the destructor polls busy
// handles every 5000 ms.
CHttpClient::CHttpClient()
    : m_busyCount(0)
    , m_prebuiltError(PL_GENERAL_FAILURE, nullptr, kNoMemory, kSource, "", __LINE__)
    , m_sslEnabled(false)
    , m_haveCookie(false)
    , m_spareValue1(0)
    , m_spareValue2(0)
    , m_useProxy(false)
    , m_lowSpeedTime(60)
    , m_minimumRate(kDefaultMinimumRate)
    , m_maximumReplyBytes(kDefaultMaximumReplyBytes)
    , m_connectTimeout(std::chrono::seconds(kDefaultConnectSeconds))
    , m_requestTimeout(std::chrono::seconds(kDefaultRequestSeconds))
    , m_releaseWait(5000)
    , m_connectCount(0)
{
    CurlGlobalAcquire();
}

CHttpClient::~CHttpClient()
{
    // Transfers on other threads still hold handles: wait for them.
    std::unique_lock<std::mutex> lock(m_poolLock);
    // The lock is dropped while sleeping so that worker threads can take it in ReleaseHandle;
    // every round waits m_releaseWait.
    while (m_busyCount > 0)
    {
        lock.unlock();
        std::this_thread::sleep_for(m_releaseWait);
        lock.lock();
    }
    // Every handle is idle now; all are cleaned up before this client gives up its share of the
    // global state.
    for (HandleEntry& entry : m_pool)
        curl_easy_cleanup(entry.handle);
    m_pool.clear();
    lock.unlock();
    CurlGlobalRelease();
}

void CHttpClient::SetSslEnabled(bool enabled)
{
    m_sslEnabled = enabled;
}
void CHttpClient::SetCaFile(const std::string& path)
{
    m_caFile = path;
}
void CHttpClient::SetUseProxy(bool useProxy)
{
    m_useProxy = useProxy;
}
void CHttpClient::SetProxyHost(const std::string& host)
{
    m_proxyHost = host;
}

void CHttpClient::SetProxyUser(const std::string& user)
{
    m_proxyUser = user;
    // Both setters rebuild the "user:password" text so it stays in step: user "u" then password
    // "p" gives "u:p", and user alone gives "u:".
    m_proxyCredentials = m_proxyUser + ":" + m_proxyPassword;
}

void CHttpClient::SetProxyPassword(const std::string& password)
{
    m_proxyPassword = password;
    m_proxyCredentials = m_proxyUser + ":" + m_proxyPassword;
}

void CHttpClient::SetSpareValue1(int value)
{
    m_spareValue1 = value;
}
void CHttpClient::SetSpareValue2(int value)
{
    m_spareValue2 = value;
}
void CHttpClient::SetTransferLimits(long requestSeconds, long minimumRate, long long maximumReplyBytes)
{
    // 0 or less keeps the default: SetTransferLimits(0, 500, -1) keeps the request time and reply
    // bound and sets 500 bytes per second.
    m_requestTimeout = std::chrono::seconds(requestSeconds > 0 ? requestSeconds : kDefaultRequestSeconds);
    m_minimumRate = minimumRate > 0 ? minimumRate : kDefaultMinimumRate;
    m_maximumReplyBytes = maximumReplyBytes > 0 ? maximumReplyBytes : kDefaultMaximumReplyBytes;
}

std::string CHttpClient::GetSessionCookie() const
{
    return m_sessionCookie;
}

void CHttpClient::SetLowSpeedTime(long seconds)
{
    m_lowSpeedTime = seconds;
}
void CHttpClient::SetConnectTimeout(std::chrono::milliseconds timeout)
{
    m_connectTimeout = timeout;
}
void CHttpClient::SetRequestTimeout(std::chrono::milliseconds timeout)
{
    m_requestTimeout = timeout;
}
void CHttpClient::SetReleaseWait(std::chrono::milliseconds wait)
{
    m_releaseWait = wait;
}

size_t CHttpClient::GetPoolSize()
{
    std::lock_guard<std::mutex> lock(m_poolLock);
    return m_pool.size();
}

int CHttpClient::GetBusyCount()
{
    std::lock_guard<std::mutex> lock(m_poolLock);
    return m_busyCount;
}

long CHttpClient::GetConnectCount() const
{
    return m_connectCount.load();
}

bool CHttpClient::PostLogin(const std::string& url, const ParameterList& form, const ParameterList& headers,
                            std::string& out)
{
    // A login takes the same path as the other text requests, adding its own headers and sending
    // no cookie; a stray exception becomes kLoginUnknown.
    return Guarded(kLoginUnknown, [&] { return TextRequest(REQUEST_LOGIN, url, form, &headers, out); });
}

bool CHttpClient::HttpGet(const std::string& url, const ParameterList& parameters, std::string& out)
{
    return Guarded(kGetUnknown, [&] { return TextRequest(REQUEST_GET, url, parameters, nullptr, out); });
}

bool CHttpClient::HttpPost(const std::string& url, const ParameterList& parameters, std::string& out)
{
    return Guarded(kPostUnknown, [&] { return TextRequest(REQUEST_POST, url, parameters, nullptr, out); });
}

bool CHttpClient::HttpDelete(const std::string& url, const ParameterList& parameters, std::string& out)
{
    return Guarded(kDeleteUnknown, [&] { return TextRequest(REQUEST_DELETE, url, parameters, nullptr, out); });
}

bool CHttpClient::TextRequest(RequestKind kind, const std::string& url, const ParameterList& parameters,
                              const ParameterList* headers, std::string& out)
{
    HeaderList headerLines;
    // Headers are checked before a handle is leased; a CR or LF in a name or value fails the
    // request.
    if (kind == REQUEST_LOGIN)
    {
        for (const auto& header : *headers)
        {
            if (HoldsLineBreak(header.first) || HoldsLineBreak(header.second))
                throw Failure(kLineBreak, __LINE__);
            headerLines.Append(header.first + ":" + header.second);
        }
    }
    // GET and DELETE carry the parameters in the query; login and POST send them as a form body.
    bool withQuery = kind == REQUEST_GET || kind == REQUEST_DELETE;
    std::string target = withQuery ? BuildQueryUrl(url, parameters) : url;
    // Declared before the lease, so these buffers outlive the handle's use of them and are
    // destroyed only after the lease has reset it.
    std::string form;
    std::string reply;
    std::string headerText;

    HandleLease lease(*this);
    CURL* handle = lease.Get();
    ApplyCommonOptions(handle);
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    if (kind == REQUEST_LOGIN || kind == REQUEST_POST)
    {
        form = BuildForm(parameters);
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // The form's length is given explicitly, so libcurl does not measure it with strlen.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, form.c_str());
    }
    else if (kind == REQUEST_DELETE)
    {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
    }
    ReplySink replySink{&reply, m_maximumReplyBytes, false};
    ReplySink headerSink{&headerText, kMaximumHeaderBytes, false};
    // Only text requests get an overall time limit; file transfers are bounded by the low-speed
    // rate instead.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_requestTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CHttpClient::AppendToString);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &replySink);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CHttpClient::AppendToString);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headerSink);
    // A login sends its own header lines and no cookie; every other text request sends the session
    // cookie, if there is one.
    if (kind == REQUEST_LOGIN)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerLines.Get());
    else
        ApplyCookie(handle);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);

    CURLcode result = curl_easy_perform(handle);
    // Connections are counted even when the transfer failed.
    CountConnects(handle);
    RefuseOverflow(replySink, headerSink);
    if (result != CURLE_OK)
    {
        out = FailureText(handle, result);
        return false;
    }
    // Only a successful login replaces the cookie; a successful login without one clears it.
    if (kind == REQUEST_LOGIN)
        UpdateSessionCookie(headerText);
    // On success out holds the reply; on a transport failure it holds the failure text instead.
    out.swap(reply);
    return true;
}

bool CHttpClient::PutFile(const std::string& url, const std::string& localPath, const ParameterList& parameters,
                          long long resumeOffset, std::string& out, ProgressSink* sink)
{
    return Guarded(kPutUnknown, [&] {
        // The file is opened before a handle is leased, so a missing file costs no handle.
        InputFile file(localPath);
        if (!file.IsOpen())
            throw LocalFailure(kUploadNotFound, __LINE__);
        std::string target = BuildQueryUrl(url, parameters);
        std::string reply;
        std::string headerText;

        HandleLease lease(*this);
        CURL* handle = lease.Get();
        ApplyCommonOptions(handle);
        // Uploads use the configured minimum rate, replacing the low-speed setting
        // ApplyCommonOptions made.
        ApplyLowSpeedOptions(handle, m_minimumRate);
        ReplySink replySink{&reply, m_maximumReplyBytes, false};
        ReplySink headerSink{&headerText, kMaximumHeaderBytes, false};
        curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CHttpClient::AppendToString);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &replySink);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CHttpClient::AppendToString);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headerSink);
        ApplyCookie(handle);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CHttpClient::ReportProgress);
        // The sink may be null; ReportProgress then reports nothing.
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, sink);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, &CHttpClient::ReadFromFile);
        curl_easy_setopt(handle, CURLOPT_READDATA, &file);
        // libcurl rewinds through this when it must resend the body.
        curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, &CHttpClient::SeekInFile);
        curl_easy_setopt(handle, CURLOPT_SEEKDATA, &file);
        // The announced length is the snapshot size; InputFile never reads past it.
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.Size()));
        // An offset of 0 sends the whole file.
        if (resumeOffset != 0)
            curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumeOffset));

        CURLcode result = curl_easy_perform(handle);
        CountConnects(handle);
        // Checked before the overflow and the result: a change aborts the read, which would
        // otherwise surface as a bare transport error.
        if (file.Changed())
            throw Failure(kUploadChanged, __LINE__);
        RefuseOverflow(replySink, headerSink);
        if (result != CURLE_OK)
        {
            out = FailureText(handle, result);
            return false;
        }
        out.swap(reply);
        return true;
    });
}

bool CHttpClient::GetFile(const std::string& url, const std::string& localPath, const ParameterList& parameters,
                          std::string& out, ProgressSink* sink)
{
    return Guarded(kGetFileUnknown, [&] {
        std::string target = BuildQueryUrl(url, parameters);
        std::string headerText;

        HandleLease lease(*this);
        CURL* handle = lease.Get();
        // Opened after the lease; if the target cannot be opened, the failure is reported as this
        // side's own.
        DownloadTarget file(localPath);
        if (!file.IsOpen())
            throw LocalFailure(kDownloadNotOpened, __LINE__);
        ApplyCommonOptions(handle);
        ApplyLowSpeedOptions(handle, m_minimumRate);
        ReplySink headerSink{&headerText, kMaximumHeaderBytes, false};
        curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CHttpClient::WriteToFile);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, file.File());
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CHttpClient::AppendToString);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headerSink);
        ApplyCookie(handle);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CHttpClient::ReportProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, sink);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        // Larger receive chunks: fewer callbacks and writes on big files.
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kDownloadBufferSize);

        CURLcode result = curl_easy_perform(handle);
        CountConnects(handle);
        // A non-200 status leaves completed false with no failure text put into out; the file is
        // then closed but never committed.
        bool completed = result == CURLE_OK;
        if (!completed)
        {
            out = FailureText(handle, result);
        }
        else
        {
            long status = 0;
            if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 200)
                completed = false;
        }
        // The target is closed on every path; a failed close counts as a failure only when the
        // transfer itself completed.
        bool stored = file.Close();
        // Only the file's writes fail with a write error: the disk's fault.
        if (result == CURLE_WRITE_ERROR || (completed && !stored))
            throw LocalFailure(curl_easy_strerror(CURLE_WRITE_ERROR), __LINE__);
        // Committed only after a complete 200 reply and a good close.
        if (completed && !file.Commit())
            throw LocalFailure(kDownloadNotOpened, __LINE__);
        return completed;
    });
}

std::string CHttpClient::BuildQueryUrl(const std::string& url, const ParameterList& parameters)
{
    // "?" is added even with no parameters: "u" with an empty list gives "u?".
    return url + "?" + BuildForm(parameters);
}

std::string CHttpClient::BuildForm(const ParameterList& parameters)
{
    std::string form;
    for (const auto& parameter : parameters)
    {
        // The parameters {("a", "1 2"), ("b", "x")} give "a=1%202&b=x".
        if (!form.empty())
            form += '&';
        form += Escape(parameter.first);
        form += '=';
        form += Escape(parameter.second);
    }
    return form;
}

std::string CHttpClient::Escape(const std::string& text)
{
    // Names and values are percent-encoded by libcurl with an explicit length; a failed allocation
    // becomes bad_alloc.
    char* escaped = curl_escape(text.c_str(), static_cast<int>(text.size()));
    if (escaped == nullptr)
        throw std::bad_alloc();
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

void CHttpClient::UpdateSessionCookie(const std::string& headerText)
{
    // Cleared first, so a login without the cookie leaves no stale cookie to be sent.
    m_haveCookie = false;
    if (ExtractCookie(headerText, m_sessionCookie))
        m_haveCookie = true;
    else
        m_sessionCookie.clear();
}

bool CHttpClient::ExtractCookie(const std::string& headerText, std::string& cookie)
{
    // Only a Set-Cookie header names the session, and only by its first
    // name=value pair: the attributes after it are for the client to obey,
    // not to send back, and text in any other header is not a cookie.
    static const char kHeader[] = "Set-Cookie:";
    static const char kName[] = "r_sessionid";
    for (size_t lineStart = 0; lineStart < headerText.size();)
    {
        size_t lineEnd = headerText.find('\n', lineStart);
        // Example: "Set-Cookie: r_sessionid= abc ; Path=/\r\n" gives the pair " r_sessionid= abc
        // ", name "r_sessionid" and value "abc", hence "r_sessionid=abc"; with no ';' the pair
        // runs to the end of the line.
        if (lineEnd == std::string::npos)
            return false; // a cut-off line ends nothing
        std::string line = headerText.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The header name is matched exactly and case-sensitively, colon included.
        if (line.compare(0, sizeof kHeader - 1, kHeader) != 0)
            continue;
        std::string pair = line.substr(sizeof kHeader - 1, line.find(';') - (sizeof kHeader - 1));
        size_t equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = Trimmed(pair.substr(0, equals));
        if (name != kName)
            continue;
        std::string value = Trimmed(pair.substr(equals + 1));
        for (char ch : value)
        {
            unsigned char byte = static_cast<unsigned char>(ch);
            // A control byte in the value rejects the whole header text; no later Set-Cookie line
            // is tried.
            if (byte < 0x20 || byte == 0x7F)
                return false;
        }
        cookie = name + "=" + value;
        return true;
    }
    return false;
}

CURL* CHttpClient::AcquireHandle()
{
    try
    {
        std::lock_guard<std::mutex> lock(m_poolLock);
        // The first idle handle is reused; only when all are busy is a new one made. The pool
        // never shrinks before the destructor.
        for (HandleEntry& entry : m_pool)
        {
            if (!entry.inUse)
            {
                entry.inUse = true;
                ++m_busyCount;
                return entry.handle;
            }
        }
        CURL* handle = curl_easy_init();
        if (handle == nullptr)
            throw Failure(kNoHandle, __LINE__);
        try
        {
            // If the pool cannot grow, the new handle is cleaned up so none leaks, and the
            // prebuilt out-of-memory failure is thrown.
            m_pool.push_back(HandleEntry{true, handle});
        }
        catch (const std::bad_alloc&)
        {
            curl_easy_cleanup(handle);
            throw CException(m_prebuiltError);
        }
        ++m_busyCount;
        return handle;
    }
    catch (const CException&)
    {
        throw;
    }
    catch (...)
    {
        // Any other exception, from the lock for one, becomes kNoHandle.
        throw Failure(kNoHandle, __LINE__);
    }
}

void CHttpClient::ReleaseHandle(CURL* handle)
{
    std::lock_guard<std::mutex> lock(m_poolLock);
    for (HandleEntry& entry : m_pool)
    {
        // A handle that is not in the pool or is already idle is ignored.
        if (entry.handle == handle && entry.inUse)
        {
            // The reset drops options that point at the finished request's buffers and sinks, so
            // the next lease starts from nothing.
            curl_easy_reset(handle);
            entry.inUse = false;
            --m_busyCount;
            return;
        }
    }
}

void CHttpClient::ApplyCommonOptions(CURL* handle)
{
    // No signals: requests run on worker threads. Only http and https, and
    // HTTP/1.1 so that header lines arrive as the server wrote them.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectTimeout.count()));
    if (m_sslEnabled)
        ApplySslOptions(handle);
    if (m_useProxy)
        ApplyProxyOptions(handle);
    else
        curl_easy_setopt(handle, CURLOPT_PROXY, ""); // no proxy from the environment either
    ApplyLowSpeedOptions(handle);
}

void CHttpClient::ApplySslOptions(CURL* handle)
{
    // Both the certificate chain and the host name are verified.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty path keeps libcurl's own default bundle.
    if (!m_caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_caFile.c_str());
}

void CHttpClient::ApplyProxyOptions(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_PROXY, m_proxyHost.c_str());
    if (!m_proxyUser.empty())
    {
        // Lets libcurl pick Basic, Digest or NTLM, whichever the proxy offers.
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH,
                         static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM));
        curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, m_proxyCredentials.c_str());
    }
}

void CHttpClient::ApplyLowSpeedOptions(CURL* handle, long minimumRate)
{
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, minimumRate);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, m_lowSpeedTime);
}

std::string CHttpClient::FailureText(CURL* handle, CURLcode result) const
{
    std::string text = TransferError(handle, result);
    // libcurl names the peer's port once the socket is connected, and
    // times the handshake once it is done.
    long peerPort = 0;
    curl_off_t handshaken = 0;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &peerPort);
    curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &handshaken);
    // A known peer port with no handshake time means the TCP connection stood but TLS never
    // finished; only then is the hint about the port added.
    bool inHandshake = m_sslEnabled && peerPort != 0 && handshaken == 0;
    if (inHandshake && result == CURLE_OPERATION_TIMEDOUT)
        text += ": the server did not complete a TLS handshake within " + std::to_string(SecondsOf(m_connectTimeout)) +
                " seconds; it may not speak TLS (https) on this port";
    else if (inHandshake && result == CURLE_SSL_CONNECT_ERROR)
        text += ": the server did not answer in TLS; it may not speak TLS (https) on this port";
    return text;
}

void CHttpClient::ApplyCookie(CURL* handle)
{
    if (!m_haveCookie)
        return;
    // A cookie holding CR or LF fails the request instead of being sent.
    if (HoldsLineBreak(m_sessionCookie))
        throw Failure(kLineBreak, __LINE__);
    curl_easy_setopt(handle, CURLOPT_COOKIE, m_sessionCookie.c_str());
}

void CHttpClient::CountConnects(CURL* handle)
{
    long opened = 0;
    // Adds the connections this transfer opened; a reused connection adds 0. Concurrent requests
    // add to the same total.
    if (curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &opened) == CURLE_OK)
        m_connectCount += opened;
}

size_t CHttpClient::AppendToString(char* data, size_t size, size_t count, void* sink)
{
    // For an empty chunk, 0 equals the count given, so it does not abort the transfer.
    size_t bytes = size * count;
    if (bytes == 0)
        return 0;
    ReplySink* reply = static_cast<ReplySink*>(sink);
    // With limit 100, 90 bytes held and a 20-byte chunk, 110 is over: overflowed is set and
    // nothing is appended.
    if (static_cast<long long>(reply->text->size() + bytes) > reply->limit)
    {
        reply->overflowed = true;
        return 0; // aborts the transfer
    }
    try
    {
        reply->text->append(data, bytes);
    }
    catch (...)
    {
        return 0; // aborts the transfer
    }
    return bytes;
}

size_t CHttpClient::ReadFromFile(char* buffer, size_t size, size_t count, void* file)
{
    long long bytes = static_cast<InputFile*>(file)->Read(buffer, size * count);
    // -1, from a read error or a change, becomes an abort that ends the transfer with an error;
    // PutFile then checks Changed.
    return bytes < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(bytes);
}

int CHttpClient::SeekInFile(void* file, curl_off_t offset, int origin)
{
    return static_cast<InputFile*>(file)->Seek(static_cast<long long>(offset), origin) ? CURL_SEEKFUNC_OK
                                                                                       : CURL_SEEKFUNC_FAIL;
}

size_t CHttpClient::WriteToFile(char* data, size_t size, size_t count, void* file)
{
    // A short write makes libcurl stop with a write error, which GetFile reports as this side's
    // failure.
    return std::fwrite(data, 1, size * count, static_cast<FILE*>(file));
}

int CHttpClient::ReportProgress(void* sink, curl_off_t, curl_off_t downloadNow, curl_off_t, curl_off_t uploadNow)
{
    if (sink != nullptr)
    {
        try
        {
            // The larger of the two counts serves both directions; returning 0 always lets the
            // transfer go on.
            static_cast<ProgressSink*>(sink)->OnProgress(static_cast<long>(std::max(downloadNow, uploadNow)));
        }
        catch (...)
        {
            // The caller's sink must not unwind through libcurl.
        }
    }
    return 0;
}

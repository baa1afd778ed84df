#ifndef PARCCLIENT_CHTTPCLIENT_H
#define PARCCLIENT_CHTTPCLIENT_H

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "CException.h"
#include "HandleEntry.h"

class ProgressSink;

// Name/value pairs in wire order.
typedef std::vector<std::pair<std::string, std::string>> ParameterList;

// The HTTP transport of one connection, over libcurl's easy interface. Each
// request holds its own pooled handle, so requests may run on several threads
// at once; handles are reused (with their open connections) rather than
// created per request. Settings and the session cookie are not locked: they
// change only while no request runs.
//
// Requests return true when libcurl completed the transfer, with the reply
// body in out, and false when it failed, with libcurl's error text in out.
// Failures of the transport itself are thrown as CException (code -111).
class CHttpClient
{
public:
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    void SetSslEnabled(bool enabled);
    void SetCaFile(const std::string& path);
    void SetUseProxy(bool useProxy);
    void SetProxyHost(const std::string& host);
    void SetProxyUser(const std::string& user);
    void SetProxyPassword(const std::string& password);
    void SetSpareValue1(int value);
    void SetSpareValue2(int value);
    // Limits that hold a hostile or broken server to bounded time and
    // memory; a value of 0 or less keeps the default.
    // - requestSeconds: the whole of a text request, its reply included;
    // - minimumRate: bytes per second a file body must move, averaged over
    //   the low-speed time;
    // - maximumReplyBytes: a text reply (or a reply's headers) larger than
    //   this is refused as unparsable.
    void SetTransferLimits(long requestSeconds, long minimumRate, long long maximumReplyBytes);
    std::string GetSessionCookie() const;

    static const long kDefaultRequestSeconds = 120;
    static const long kDefaultMinimumRate = 4096;
    static const long long kDefaultMaximumReplyBytes = 64LL * 1024 * 1024;
    // The connection, TLS handshake included, within this: a server that
    // does not speak TLS never answers a handshake.
    static const long kDefaultConnectSeconds = 10;

    // POSTs the form with the given request headers and keeps the session
    // cookie of the reply.
    bool PostLogin(const std::string& url, const ParameterList& form, const ParameterList& headers, std::string& out);
    bool HttpGet(const std::string& url, const ParameterList& parameters, std::string& out);
    bool HttpPost(const std::string& url, const ParameterList& parameters, std::string& out);
    bool HttpDelete(const std::string& url, const ParameterList& parameters, std::string& out);
    // PUTs the local file, from resumeOffset on when it is not 0.
    bool PutFile(const std::string& url, const std::string& localPath, const ParameterList& parameters,
                 long long resumeOffset, std::string& out, ProgressSink* sink);
    // GETs into the local file. Fails, leaving out as it was, when the
    // status is not 200; the local file is replaced only on success.
    bool GetFile(const std::string& url, const std::string& localPath, const ParameterList& parameters,
                 std::string& out, ProgressSink* sink);

    static std::string BuildQueryUrl(const std::string& url, const ParameterList& parameters);
    static std::string BuildForm(const ParameterList& parameters);
    // The text escaped as one URL component ("/" becomes %2F).
    static std::string Escape(const std::string& text);

    void UpdateSessionCookie(const std::string& headerText);
    static bool ExtractCookie(const std::string& headerText, std::string& cookie);

    // Seams for tests and the benchmark: stall time, destruction poll
    // interval, pool figures and the connections libcurl opened.
    void SetLowSpeedTime(long seconds);
    void SetConnectTimeout(std::chrono::milliseconds timeout);
    void SetRequestTimeout(std::chrono::milliseconds timeout);
    void SetReleaseWait(std::chrono::milliseconds wait);
    size_t GetPoolSize();
    int GetBusyCount();
    long GetConnectCount() const;

private:
    enum RequestKind
    {
        REQUEST_LOGIN,
        REQUEST_GET,
        REQUEST_POST,
        REQUEST_DELETE
    };
    class HandleLease;
    struct ReplySink;
    // Throws the unparsable-reply failure when either text passed its bound.
    static void RefuseOverflow(const ReplySink& reply, const ReplySink& headers);

    bool TextRequest(RequestKind kind, const std::string& url, const ParameterList& parameters,
                     const ParameterList* headers, std::string& out);

    CURL* AcquireHandle();
    void ReleaseHandle(CURL* handle);
    void ApplyCommonOptions(CURL* handle);
    void ApplySslOptions(CURL* handle);
    void ApplyProxyOptions(CURL* handle);
    void ApplyLowSpeedOptions(CURL* handle, long minimumRate = 1);
    std::string FailureText(CURL* handle, CURLcode result) const;
    void ApplyCookie(CURL* handle);
    void CountConnects(CURL* handle);

    static size_t AppendToString(char* data, size_t size, size_t count, void* text);
    static size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file);
    static int SeekInFile(void* file, curl_off_t offset, int origin);
    static size_t WriteToFile(char* data, size_t size, size_t count, void* file);
    static int ReportProgress(void* sink, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                              curl_off_t uploadNow);

    std::list<HandleEntry> m_pool;
    int m_busyCount;
    std::mutex m_poolLock;
    CException m_prebuiltError;
    std::string m_sessionCookie;
    std::string m_caFile;
    bool m_sslEnabled;
    bool m_haveCookie;
    int m_spareValue1;
    int m_spareValue2;
    bool m_useProxy;
    std::string m_proxyHost;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    std::string m_proxyCredentials;

    long m_lowSpeedTime;
    long m_minimumRate;
    long long m_maximumReplyBytes;
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_requestTimeout;
    std::chrono::milliseconds m_releaseWait;
    std::atomic<long> m_connectCount;
};

void CurlGlobalAcquire();
void CurlGlobalRelease();

#endif

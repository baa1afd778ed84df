// Fetches one http URL into one local file with WinINet.
#pragma once

#include <windows.h>

// Limits of a download: a connection not made within dwConnectMs, or no
// data for dwStallMs while waiting for the answer or its body, fails it; so
// does an answer whose status line and headers (redirections included) are
// not all in within dwAnswerMs, a body that moves fewer than dwMinimumRate
// bytes a second over any dwRateWindowMs, and a download not done within
// dwDeadlineMs (0: no deadline, for files of any size that keep the rate).
struct DownloadTimeouts
{
    DownloadTimeouts()
        : dwConnectMs(30000)
        , dwStallMs(60000)
        , dwAnswerMs(120000)
        , dwMinimumRate(4096)
        , dwRateWindowMs(60000)
        , dwDeadlineMs(120000)
    {
    }
    DWORD dwConnectMs;
    DWORD dwStallMs;
    DWORD dwAnswerMs;
    DWORD dwMinimumRate;
    DWORD dwRateWindowMs;
    DWORD dwDeadlineMs;
};

// Result codes besides 200 and an HTTP status of 400 or more.
enum
{
    DOWNLOAD_NOT_HTTP = -2,      // the URL's scheme is not http
    DOWNLOAD_NO_SESSION = -3,    // the Internet session cannot be opened
    DOWNLOAD_NO_CONNECTION = -4, // the URL cannot be opened (connection, host, timeout)
    DOWNLOAD_FILE_FAILED = -5,   // the output file cannot be created or written
    DOWNLOAD_READ_FAILED = -6,   // the body could not be read whole
    DOWNLOAD_BAD_REDIRECT = -7,  // a redirection leaves http, or there are too many
    DOWNLOAD_TOO_SLOW = -8,      // past a time limit, or below the minimum rate
    DOWNLOAD_PEERS_HANGING = -9  // earlier downloads past their limits still wait on their servers
};

// Whether the text may be taken as a URL: it holds no control character
// (C0 or DEL) and no space. Canonicalisation keeps those characters, and
// WinINet sends them as they stand in the request line, where a line break
// starts a header of the sender's choosing.
BOOL IsUrlText(LPCSTR pszUrl);

// TRUE only when the whole body is in the file (code 200). A failure during
// the body or while writing leaves no file. Every WinINet call that waits on
// the server runs on a CPeerCallThread and is given up at its limit; until
// given-up calls return, at most CPeerCallThread::kMaxAbandoned of them, no
// download starts. dwContentLength: the announced
// length, then the bytes read. lResult stays unchanged when the URL is not
// URL text (IsUrlText) or cannot be canonicalised or cracked. An empty proxy uses the system's settings.
BOOL HttpDownloadToFile(LPCSTR pszUrl, DWORD& dwContentLength, LONG& lResult, LPCSTR pszFile, LPCSTR pszProxy,
                        const DownloadTimeouts& timeouts = DownloadTimeouts());

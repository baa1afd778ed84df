// What a job thread is given at its start besides its queue.
#pragma once

#include "afx.h"

#include "HttpDownload.h"

class IUpdatePrompt;

class CUpdateOptions
{
public:
    CUpdateOptions()
        : m_pPrompt(NULL)
        , m_dwPollMs(500)
    {
    }

    // Not owned; without one every offer is declined.
    IUpdatePrompt* m_pPrompt;
    // Windows path of the trusted public keys, set by the installation
    // (never by an update); "" fails every signature check.
    CString m_strTrustKeyFile;
    DownloadTimeouts m_timeouts;
    // How often the worker looks at its queue.
    DWORD m_dwPollMs;
};

// The environment variable through which the installation names the
// trusted key file.
#define PARCELANE_TRUST_KEYS_VARIABLE "PARCELANE_TRUST_KEYS"

// The trusted key file named by that variable, or "".
CString TrustKeyFileFromEnvironment();

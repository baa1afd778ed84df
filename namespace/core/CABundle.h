// The certificate bundle "ca-bundle.crt" beside the module. The client
// library opens it with the host's own calls, so it gets the bundle's host
// path; a bundle that is there but cannot be used is told to the user as
// such rather than surfacing as a failed TLS handshake.
#pragma once

#include "afx.h"

enum CABundleState
{
    CA_BUNDLE_ABSENT,  // no file: the system's certificate store verifies the peer
    CA_BUNDLE_USABLE,  // strHostPath names it for the client library
    CA_BUNDLE_UNUSABLE // strProblem says why, in the user's words
};

CABundleState CheckCABundle(LPCSTR pszPath, CString& strHostPath, CString& strProblem);

// The message box text for an unusable bundle.
CString CABundleProblemText(LPCSTR pszPath, LPCSTR pszProblem);

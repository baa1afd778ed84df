// PLACEHOLDERS until the upload, server-job and synchronisation bodies
// exist: each does nothing and answers "nothing done". Whoever implements a
// body in its own file removes its placeholder from here (and this file
// from JobsSources.cmake once it is empty).
#include "JobBodies.h"

#include "CNSFApp.h"

HRESULT RunUploadJob(std::vector<UploadItem>&, const std::vector<CString>&, DWORD, UINT)
{
    return E_NOTIMPL;
}

HRESULT RunUploadPublishJob(std::vector<UploadItem>&, const std::vector<CString>&, DWORD, UINT, CString&)
{
    return E_NOTIMPL;
}

BOOL PublishResources(const CStringArray&, CString&)
{
    return FALSE;
}

int ShareResources(const CStringArray&, LPCSTR)
{
    return 0;
}

int MoveResources(const CStringArray&, LPCSTR)
{
    return 0;
}

int RemoveResourceSharing(LPCSTR, const CStringArray&)
{
    return 0;
}

int PrivatizeResources(const CStringArray&)
{
    return 0;
}

int CNSFApp::SyncAll()
{
    return 0;
}

int CNSFApp::SyncFolder(LPCSTR)
{
    return 0;
}

int CNSFApp::SyncLocalChanges(LPCSTR)
{
    return 0;
}

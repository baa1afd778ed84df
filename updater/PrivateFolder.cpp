/*
 * Locks a folder to the current user. It refuses links and reads the user's SID from the process
 * token. It then builds an access list with one inheritable full-access entry for that SID and
 * writes it as protected, so entries inherited from the parent folder no longer apply.
 */
#include "PrivateFolder.h"

#include "FileSystemLinks.h"

#include <vector>

namespace
{
// The current user's SID, copied into the buffer.
PSID CurrentUser(std::vector<BYTE>& buffer)
{
    HANDLE hToken = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return NULL;
    DWORD dwSize = 0;
    // This first call passes no buffer and only asks for the size, which it writes to dwSize; its
    // failure is expected and ignored.
    GetTokenInformation(hToken, TokenUser, NULL, 0, &dwSize);
    // Sized to at least one byte so that data() points at storage even when the size query gave
    // zero.
    buffer.resize(dwSize ? dwSize : 1);
    BOOL bRead = dwSize && GetTokenInformation(hToken, TokenUser, buffer.data(), dwSize, &dwSize);
    CloseHandle(hToken);
    // The SID lies inside the caller's buffer, so that vector must outlive the returned pointer.
    return bRead ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : NULL;
}
} // namespace

BOOL MakeFolderPrivate(LPCSTR pszFolder)
{
    if (IsFileSystemLink(pszFolder))
        return FALSE;
    std::vector<BYTE> user;
    PSID pUser = CurrentUser(user);
    if (pUser == NULL)
        return FALSE;

    // Room for the ACL header and exactly one allowed entry carrying the user's SID; a second
    // entry would not fit.
    DWORD dwAclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(pUser);
    std::vector<BYTE> aclBuffer(dwAclSize);
    PACL pAcl = reinterpret_cast<PACL>(aclBuffer.data());
    if (!InitializeAcl(pAcl, dwAclSize, ACL_REVISION) ||
        !AddAccessAllowedAceEx(pAcl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, pUser))
        return FALSE;

    // SetFileSecurity rather than SetNamedSecurityInfo: Wine accepts the
    // latter for files without applying it.
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, pAcl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return FALSE;
    // Only the DACL is written; owner, group and audit list are left as they are.
    return SetFileSecurityA(pszFolder, DACL_SECURITY_INFORMATION, &descriptor);
}

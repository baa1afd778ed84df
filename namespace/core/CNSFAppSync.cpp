// The application object's synchronisation: each call one CSyncPass.
#include "CNSFApp.h"

#include "CSyncPass.h"

BOOL CNSFApp::ServerPathToCachePath(LPCSTR pszServerPath, CString& strCachePath)
{
    return CSyncPass(*this).ServerPathToCachePath(pszServerPath, strCachePath);
}

int CNSFApp::CompareWithServer(LPCSTR pszRelativePath, CString& strCachePath, CResourceNode* pNode)
{
    return CSyncPass(*this).CompareWithServer(pszRelativePath, strCachePath, pNode, NULL);
}

int CNSFApp::CompareWithServer(LPCSTR pszRelativePath, CString& strCachePath, CResourceNode* pNode,
                               CCacheFolderSnapshot* pSnapshot)
{
    return CSyncPass(*this).CompareWithServer(pszRelativePath, strCachePath, pNode, pSnapshot);
}

IXMLDOMElement* CNSFApp::AddCatalogElement(LPCSTR pszPath, LPCSTR pszDisplayName, IXMLDOMDocument* pDoc,
                                           IXMLDOMNode* pParent, BOOL bFolder, BOOL bLive, BOOL bSharedToMe,
                                           LONGLONG nSize, LONG nTime, LONG nAccessType, LPCSTR pszPublicUrl)
{
    return CSyncPass::AddCatalogElement(pszPath, pszDisplayName, pDoc, pParent, bFolder, bLive, bSharedToMe, nSize,
                                        nTime, nAccessType, pszPublicUrl);
}

int CNSFApp::SyncServerFolder(IXMLDOMDocument* pDoc, IXMLDOMNode* pParent, LPCSTR pszServerPath)
{
    return CSyncPass(*this).SyncServerFolder(pDoc, pParent, pszServerPath);
}

int CNSFApp::SyncSharedFolder(LPCSTR pszOwner, LPCSTR pszPath, IXMLDOMDocument* pDoc, IXMLDOMNode* pParent)
{
    return CSyncPass(*this).SyncSharedFolder(pszOwner, pszPath, pDoc, pParent);
}

int CNSFApp::SyncNeighbourhood(IXMLDOMDocument* pDoc)
{
    return CSyncPass(*this).SyncNeighbourhood(pDoc);
}

int CNSFApp::SyncAll()
{
    return CSyncPass(*this).SyncAll();
}

int CNSFApp::SyncAll(CKeptTwiceFiles& keptTwice, CSkippedItems& skipped)
{
    return CSyncPass(*this, &keptTwice, &skipped).SyncAll();
}

int CNSFApp::SyncFolder(LPCSTR pszRelativeFolder)
{
    // The pass asks only whether a shell folder is open.
    return CSyncPass(*this).SyncFolder(pszRelativeFolder, m_pCurrentFolder ? kShellFolderOpen : kNoShellFolder);
}

int CNSFApp::SyncFolder(LPCSTR pszRelativeFolder, CKeptTwiceFiles& keptTwice, CSkippedItems& skipped)
{
    return CSyncPass(*this, &keptTwice, &skipped)
        .SyncFolder(pszRelativeFolder, m_pCurrentFolder ? kShellFolderOpen : kNoShellFolder);
}

int CNSFApp::SyncLocalChanges(LPCSTR pszRelativeFolder)
{
    return CSyncPass(*this).SyncLocalChanges(pszRelativeFolder);
}

int CNSFApp::SyncLocalChanges(LPCSTR pszRelativeFolder, CSkippedItems& skipped)
{
    return CSyncPass(*this, NULL, &skipped).SyncLocalChanges(pszRelativeFolder);
}

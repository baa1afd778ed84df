/*
 * Implements the job record: each new record draws a fresh id, progress is summed over the upload
 * items, and an upload job has a saved XML form. WriteJobElement and WriteFileElements build a job
 * element that carries this process's owner token. ReadJobElement parses such an element back, and
 * ReadJobOwner and ClaimJobElement read and replace its owner. ReadJobElement changes the record's
 * members only after every file element has parsed, so a saved job that fails leaves the record as
 * it was.
 */
#include "CJobRecord.h"

#include "CCatalogDocument.h"
#include "CJobQueue.h"
#include "CNSFApp.h"
#include "CProcessToken.h"
#include "CachePaths.h"
#include "MenuItems.h"

#include <stdlib.h>

namespace
{
const char kOwnerAttribute[] = "owner";

// Ids are handed out once per process; 0 is never one.
volatile LONG g_nLastJobId = 0;

// InterlockedIncrement keeps ids distinct across threads; if the counter wraps to 0 after 2^32
// ids, the loop takes the next value, so 0 stays free to mean no job.
DWORD NextJobId()
{
    DWORD dwId;
    do
        dwId = (DWORD)InterlockedIncrement(&g_nLastJobId);
    while (dwId == 0);
    return dwId;
}

// Decimal text to a number as the saved jobs were always read: leading
// digits, anything else reads as 0.
LONG ParseLong(const CString& strText)
{
    // Base-10 strtol stops at the first non-digit: "12x" reads as 12 and "abc" as 0.
    return strtol(strText, NULL, 10);
}

// A size: the full 64-bit decimal, or, written by an older client, the low
// 32 bits of the size as a signed number, negative for 2 GiB to 4 GiB.
LONGLONG ParseSize(const CString& strText)
{
    // Example: an older client wrote a 3 GiB size as -1073741824; that is at least -2^31, so
    // adding 2^32 gives 3221225472. A value below -2^31 cannot come from 32 bits and reads as 0.
    LONGLONG nSize = strtoll(strText, NULL, 10);
    if (nSize < 0)
        nSize = nSize >= -0x80000000LL ? nSize + 0x100000000LL : 0;
    return nSize;
}

CString FormatNumber(LONGLONG n)
{
    CString strText;
    // %I64d writes the full 64-bit value, which ParseSize reads back with strtoll.
    strText.Format("%I64d", n);
    return strText;
}

void CopyArray(CStringArray& dest, const CStringArray& src)
{
    // Replaces dest's contents element by element.
    dest.RemoveAll();
    for (int i = 0; i < src.GetSize(); ++i)
        dest.Add(src[i]);
}
} // namespace

CJobRecord::CJobRecord()
    : m_pidlItem(NULL)
    , m_pwszNewName(NULL)
    , m_pidlNew(NULL)
    , m_apidl(NULL)
    , m_cidl(0)
    , m_dwDropEffect(0)
    , m_nFileOpFlags(0)
    , m_dwMoveEffect(0)
    , m_hNotifyWnd(NULL)
    , m_bBackground(FALSE)
    , m_nType(0)
    , m_pFolder(NULL)
    , m_hrResult(0)
    , m_bCancel(0)
    , m_dwJobId(NextJobId())
{
}

// The default constructor gives every member a value and draws an id; operator= then replaces that
// id with the source's, and the cancel flag stays 0.
CJobRecord::CJobRecord(const CJobRecord& src)
    : CJobRecord()
{
    *this = src;
}

CJobRecord::~CJobRecord() {}

CJobRecord& CJobRecord::operator=(const CJobRecord& src)
{
    // Self-assignment returns at once.
    if (&src == this)
        return *this;
    m_pidlItem = src.m_pidlItem;
    m_pwszNewName = src.m_pwszNewName;
    m_pidlNew = src.m_pidlNew;
    m_strName = src.m_strName;
    m_apidl = src.m_apidl;
    m_cidl = src.m_cidl;
    m_vecItems = src.m_vecItems;
    m_vecFolders = src.m_vecFolders;
    m_dwDropEffect = src.m_dwDropEffect;
    m_nFileOpFlags = src.m_nFileOpFlags;
    CopyArray(m_arrPaths, src.m_arrPaths);
    CopyArray(m_arrMovePaths, src.m_arrMovePaths);
    m_strMoveDest = src.m_strMoveDest;
    m_dwMoveEffect = src.m_dwMoveEffect;
    CopyArray(m_arrUsers, src.m_arrUsers);
    m_strResource = src.m_strResource;
    m_strTarget = src.m_strTarget;
    m_hNotifyWnd = src.m_hNotifyWnd;
    m_bBackground = src.m_bBackground;
    m_nType = src.m_nType;
    m_pFolder = src.m_pFolder;
    m_hrResult = src.m_hrResult;
    // The cancel flag is never assigned, so the target keeps whatever flag it had.
    m_dwJobId = src.m_dwJobId;
    return *this;
}

int CJobRecord::GetProgressPercent() const
{
    // Summed in 64 bits: files of 4 GiB and more count whole.
    ULONGLONG nSize = 0;
    ULONGLONG nDone = 0;
    for (const UploadItem& item : m_vecItems)
    {
        // Negative sizes and counts are left out of both sums.
        if (item.m_nSize > 0)
            nSize += (ULONGLONG)item.m_nSize;
        if (item.m_nDone > 0)
            nDone += (ULONGLONG)item.m_nDone;
    }
    // With no items, or only sizes of 0, the result is 0 rather than a division by zero.
    if (nSize == 0)
        return 0;
    // Example: 1.5 GiB done of 3 GiB gives 50. A fraction is cut, so 99.9 gives 99, and bytes done
    // past the size give 100.
    double dPercent = (double)nDone / (double)nSize * 100.0;
    if (dPercent >= 100.0)
        return 100;
    return (int)dPercent;
}

int CJobRecord::GetUploadedCount() const
{
    int nCount = 0;
    for (const UploadItem& item : m_vecItems)
    {
        if (item.m_bUploaded)
            ++nCount;
    }
    return nCount;
}

void CJobRecord::UpdateFileProgress(LPCSTR pszServerPath, LONG nDone)
{
    CString strCacheRoot = NSFGetApp()->GetCacheRoot();
    for (UploadItem& item : m_vecItems)
    {
        // Each item's cache path is mapped to its server path; CString::Compare is case-sensitive,
        // and only the first match is updated.
        if (CacheToServerPath(strCacheRoot, item.m_strCachePath).Compare(pszServerPath) != 0)
            continue;

        // The transfer counts in 32 bits: past 4 GiB the count starts again
        // from 0 while the bytes done go on growing.
        LONGLONG nBefore = item.m_nDone > 0 ? item.m_nDone : 0;
        // The reported count replaces the low 32 bits of the bytes done so far. Example for a 5
        // GiB file: with 4294967000 done, a report of 1000 gives 1000. That is below the previous
        // value, and 1000 + 2^32 fits the size, so the new value is 4294968296. A negative LONG
        // reads as its unsigned value.
        LONGLONG nValue = (nBefore & ~0xFFFFFFFFLL) | (LONGLONG)(ULONG)nDone;
        if (nValue < nBefore && nValue + 0x100000000LL <= item.m_nSize)
            nValue += 0x100000000LL;
        item.m_nDone = nValue;
        // Only an exact match with the size marks the item uploaded.
        if (item.m_nDone == item.m_nSize)
            item.m_bUploaded = 1;
        return;
    }
}

void CJobRecord::AddFileMenuItems(HMENU hMenu, UINT nFirst) const
{
    UINT nPos = nFirst;
    for (const UploadItem& item : m_vecItems)
    {
        CString strText;
        // Done and size are shown in whole KB, truncated.
        strText.Format("%s - ( %dKB / %dKB )", (LPCSTR)item.m_strSource, (int)(item.m_nDone / 1024),
                       (int)(item.m_nSize / 1024));
        // Every line carries the same command id and takes the next position.
        InsertMenuItemString(hMenu, strText, IDM_JOB_ITEM, nPos++);
    }
}

void CJobRecord::WriteJobElement(CCatalogDocument& doc, IXMLDOMNode* pJobs) const
{
    // Built whole before it joins the jobs, so a failure leaves no half job.
    IXMLDOMElementPtr pJob = doc.CreateElement("job");
    // Every job gets an owner; only an upload job gets a CopyFiles body, so any other type is
    // saved as an empty job.
    doc.AppendAttribute(pJob, kOwnerAttribute, CProcessToken::ThisProcess());
    if (m_nType == JOB_UPLOAD)
    {
        IXMLDOMElementPtr pCopyFiles = doc.CreateElement("CopyFiles");
        CString strValue;
        strValue.Format("%d", (int)m_dwDropEffect);
        doc.AppendAttribute(pCopyFiles, "DropEffect", strValue);
        strValue.Format("%d", (int)m_nFileOpFlags);
        doc.AppendAttribute(pCopyFiles, "FileOpFlags", strValue);
        WriteFileElements(doc, pCopyFiles);
        pJob->appendChild(pCopyFiles);
    }
    IXMLDOMNodePtr jobs(pJobs);
    jobs->appendChild(pJob);
}

void CJobRecord::WriteFileElements(CCatalogDocument& doc, IXMLDOMNode* pCopyFiles) const
{
    IXMLDOMNodePtr copyFiles(pCopyFiles);
    for (const UploadItem& item : m_vecItems)
    {
        // Items already uploaded are not written, so a job read back lists only the files still to
        // send.
        if (item.m_bUploaded)
            continue;
        IXMLDOMElementPtr pFile = doc.CreateElement("file");
        doc.AppendAttribute(pFile, "source", item.m_strSource);
        doc.AppendAttribute(pFile, "dest", item.m_strCachePath);
        doc.AppendAttribute(pFile, "size", FormatNumber(item.m_nSize));
        // Reading takes only "1" as in the cache.
        doc.AppendAttribute(pFile, "inCache", item.m_bInCache ? "1" : "0");
        copyFiles->appendChild(pFile);
    }
}

HRESULT CJobRecord::ReadJobElement(IXMLDOMNode* pJob)
{
    IXMLDOMNodeListPtr copyFilesList = CCatalogDocument::Select(pJob, "CopyFiles");
    // Only the first CopyFiles child is read; with none, the job fails.
    IXMLDOMNodePtr pCopyFiles = CCatalogDocument::Count(copyFilesList) > 0 ? copyFilesList->Getitem(0) : NULL;
    if (!pCopyFiles)
        return E_FAIL;

    CString strDropEffect;
    CString strFileOpFlags;
    if (!CCatalogDocument::GetAttribute(pCopyFiles, "DropEffect", strDropEffect) ||
        !CCatalogDocument::GetAttribute(pCopyFiles, "FileOpFlags", strFileOpFlags))
        return E_FAIL;

    std::vector<UploadItem> items;
    IXMLDOMNodeListPtr files = CCatalogDocument::Select(pCopyFiles, "file");
    long nFiles = CCatalogDocument::Count(files);
    for (long i = 0; i < nFiles; ++i)
    {
        IXMLDOMNodePtr pFile = files->Getitem(i);
        UploadItem item;
        CString strSize;
        CString strInCache;
        // One file element that lacks any of the four attributes fails the whole job.
        if (!CCatalogDocument::GetAttribute(pFile, "source", item.m_strSource) ||
            !CCatalogDocument::GetAttribute(pFile, "dest", item.m_strCachePath) ||
            !CCatalogDocument::GetAttribute(pFile, "size", strSize) ||
            !CCatalogDocument::GetAttribute(pFile, "inCache", strInCache))
            return E_FAIL;
        item.m_nSize = ParseSize(strSize);
        item.m_bInCache = ParseLong(strInCache) == 1 ? 1 : 0;
        items.push_back(item);
    }

    m_dwDropEffect = (DWORD)ParseLong(strDropEffect);
    m_nFileOpFlags = (UINT)ParseLong(strFileOpFlags);
    // The parsed items replace the record's only after every file element has been read.
    m_vecItems.swap(items);
    m_nType = JOB_UPLOAD;
    // A job read from the file has no folder object.
    m_pFolder = NULL;
    return S_OK;
}

CString CJobRecord::ReadJobOwner(IXMLDOMNode* pJob)
{
    CString strOwner;
    // The lookup's result is not checked: strOwner stays empty when there is no owner attribute.
    CCatalogDocument::GetAttribute(pJob, kOwnerAttribute, strOwner);
    return strOwner;
}

void CJobRecord::ClaimJobElement(CCatalogDocument& doc, IXMLDOMNode* pJob)
{
    CString strToken = CProcessToken::ThisProcess();
    // An existing owner is overwritten and a missing one added, so the element never carries two.
    if (!CCatalogDocument::ReplaceAttribute(pJob, kOwnerAttribute, strToken))
        doc.AppendAttribute(pJob, kOwnerAttribute, strToken);
}

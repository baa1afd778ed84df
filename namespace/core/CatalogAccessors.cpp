/*
 * Catalogue accessors built on one pattern: an XPath expression is built for the item from its
 * cache path (ItemXPath, ChildXPath), and then a single AccessCatalog (writers) or ReadCatalog
 * (readers) runs a lambda that selects an element, reads or changes its attributes, and saves only
 * when something changed. Whether the item is a folder is decided from the disk before the lock is
 * taken, and results leave the lambdas through captured locals. The server records
 * (cachedservertime and cachedserversize) are written by SetServerBase and read back only through
 * the strict ParseDecimal. The subfolder test and the folder listing use lookups that
 * CCatalogCache keeps between accesses.
 */
#include "CatalogAccessors.h"
#include "CatalogAccessFrame.h"
#include "CCatalogText.h"
#include "CDiskObject.h"
#include "CMarkStore.h"
#include "CStringTokenizer.h"
#include "CTime.h"
#include "CacheTransfers.h"
#include "ExplorerRefresh.h"
#include "FileSystemLinks.h"

#include <set>
#include <shlwapi.h>
#include <stdlib.h>

namespace
{
// A path that does not exist counts as a file here, so its file element is the one selected; the
// comparison turns the shell's result into a plain TRUE or FALSE.
BOOL IsExistingDirectory(LPCSTR pszPath)
{
    return PathIsDirectoryA(pszPath) != FALSE;
}

// The expression of the item's own element; empty when the path names no
// item (no name after the last "\").
CString ItemXPath(LPCSTR pszCachePath, BOOL bFolder)
{
    // SplitCatalogPath cuts the path below the cache root into a folder part and a last name;
    // callers take the empty result to mean that no element can be selected.
    CString strFolder, strName;
    SplitCatalogPath(pszCachePath, CCatalogAccess::GetCacheRoot(), strFolder, strName);
    return strName.IsEmpty() ? CString() : BuildCatalogXPath(strFolder, bFolder, strName);
}

// Times are passed as long seconds, so the text written is the value after that narrowing.
CString DecimalText(long nValue)
{
    CString strText;
    strText.Format("%ld", nValue);
    return strText;
}

// strtoll without a check: text that is not a number reads as 0, and only leading digits count, so
// "12abc" gives 12.
LONGLONG ParseSigned64(const CString& strText)
{
    return (LONGLONG)strtoll(strText, NULL, 10);
}

// The step of a child element for the name, appended to its parent's expression.
CString ChildXPath(LPCSTR pszParentXPath, BOOL bFolder, LPCSTR pszName)
{
    // For ChildXPath("P", FALSE, "x.txt") the result is "P/file[@name=" followed by
    // XPathLiteral("x.txt") and "]". Only elements of the same kind are matched, so a file and a
    // folder of one name do not match each other.
    return CString(pszParentXPath) + (bFolder ? "/folder[@name=" : "/file[@name=") + XPathLiteral(pszName) + "]";
}

// The writer shared by AddCatalogFile and AddCatalogFolder.
int AddItemElement(LPCSTR pszCatalogPath, LPCSTR pszParentXPath, LPCSTR pszName, BOOL bFolder, LPCSTR pszCachePath)
{
    // An empty name or parent gives no expression to test for an existing
    // element: nothing is added.
    if (!pszName || !*pszName || !pszParentXPath || !*pszParentXPath)
        return 1;

    // This is the expression of the element that would be added, built before the lock and used
    // for the duplicate test.
    CString strXPath = ChildXPath(pszParentXPath, bFolder, pszName);
    // No catalogue path loads nothing (and so adds nothing): never the
    // application's catalogue.
    AccessCatalog(pszCatalogPath ? pszCatalogPath : "", [&](CCatalogDocument& doc, LPCSTR pszPath) {
        IXMLDOMNodeListPtr existing = doc.Select(strXPath);
        // An element there keeps what its server copy was: a new cache copy
        // replaces that version, and its upload records the next one.
        if (CCatalogDocument::Count(existing) > 0)
            return;
        // Only the first match of the parent expression gets the child. Without a parent the body
        // returns with the document unchanged, as AccessCatalog requires of a body that does not
        // save.
        IXMLDOMNodePtr parent = doc.SelectFirst(pszParentXPath);
        if (!parent)
            return;

        // The attributes in the order of the saved text.
        CCatalogText::Attributes attributes;
        attributes.push_back(std::make_pair(CString("name"), CString(pszName)));
        if (bFolder)
        {
            attributes.push_back(std::make_pair(CString("publicurl"), CString()));
        }
        else
        {
            // The size stays 0 when no cache path was given or the file's information cannot be
            // read.
            LONGLONG nSize = 0;
            BY_HANDLE_FILE_INFORMATION info;
            CDiskObject disk;
            if (disk.FileInformation(pszCachePath ? pszCachePath : "", info))
                nSize = ((LONGLONG)info.nFileSizeHigh << 32) | info.nFileSizeLow;
            CString strSize;
            strSize.Format("%I64d", nSize);
            attributes.push_back(std::make_pair(CString("size"), strSize));
            attributes.push_back(std::make_pair(CString("live"), CString("false")));
            attributes.push_back(std::make_pair(CString("accesstype"), CString("1")));
            attributes.push_back(std::make_pair(CString("publicurl"), CString()));
            // The current time in seconds, narrowed to long.
            attributes.push_back(std::make_pair(CString("time"), DecimalText((long)CTime::GetCurrentTime().GetTime())));
        }
        LPCSTR pszElement = bFolder ? "folder" : "file";
        // The element gets its attributes in the list's order. The same list then builds the text
        // handed to SaveCatalogWithChild, so that text matches the element just appended and the
        // kept text of the last save can have it spliced in.
        IXMLDOMElementPtr element = doc.CreateElement(pszElement);
        for (const auto& attribute : attributes)
            doc.AppendAttribute(element, attribute.first, attribute.second);
        parent->appendChild(element);
        SaveCatalogWithChild(doc, pszPath, parent, CCatalogText::EmptyElement(pszElement, attributes));
    });
    // The result is 1 whatever happened, including a failed access or an element that already
    // existed.
    return 1;
}

// Sets one attribute of the item's element where the element has it.
void ReplaceItemAttribute(LPCSTR pszCachePath, LPCSTR pszAttribute, LPCSTR pszValue)
{
    // The file-or-folder choice is made from the disk before the catalogue lock is taken.
    CString strXPath = ItemXPath(pszCachePath, IsExistingDirectory(pszCachePath));
    if (strXPath.IsEmpty())
        return;

    AccessCatalog(NULL, [&](CCatalogDocument& doc, LPCSTR pszCatalogPath) {
        IXMLDOMNodePtr element = doc.SelectFirst(strXPath);
        // ReplaceAttribute reports whether the attribute existed; an element without it gets none,
        // and nothing is saved.
        if (element && CCatalogDocument::ReplaceAttribute(element, pszAttribute, pszValue))
            SaveCatalog(doc, pszCatalogPath);
    });
}

// The first element of the expression; null when none or no expression.
IXMLDOMNodePtr SelectFirstOrNone(CCatalogDocument& doc, LPCSTR pszXPath)
{
    // An empty expression gives null without a DOM call.
    return *pszXPath ? doc.SelectFirst(pszXPath) : IXMLDOMNodePtr();
}

void AppendChildren(IXMLDOMNode* pFolder, LPCSTR pszElementName, NSFItemKind nKind, CCatalogChildList& children)
{
    // The element name, used as a relative expression, selects only the folder's direct children
    // of that name.
    IXMLDOMNodeListPtr list = CCatalogDocument::Select(pFolder, pszElementName);
    long nCount = CCatalogDocument::Count(list);
    for (long i = 0; i < nCount; i++)
    {
        IXMLDOMNodePtr child = list->Getitem(i);
        CString strName, strSize;
        if (!child || !CCatalogDocument::GetAttribute(child, "name", strName))
            continue;
        // Each record is allocated here; the caller's list owns it until FreeCatalogChildren.
        CatalogChild* pChild = new CatalogChild;
        pChild->nKind = nKind;
        pChild->strName = strName;
        // A missing size attribute reads as 0, and so does text that does not begin with digits
        // (ParseSigned64).
        pChild->nSize = CCatalogDocument::GetAttribute(child, "size", strSize) ? ParseSigned64(strSize) : 0;
        children.AddTail(pChild);
    }
}
} // namespace

void FreeCatalogChildren(CCatalogChildList& children)
{
    // The list is emptied from the head, deleting each record it removes.
    while (!children.IsEmpty())
        delete children.RemoveHead();
}

int AddCatalogFile(LPCSTR pszCatalogPath, LPCSTR pszParentXPath, LPCSTR pszName, LPCSTR pszCachePath)
{
    return AddItemElement(pszCatalogPath, pszParentXPath, pszName, FALSE, pszCachePath);
}

int AddCatalogFolder(LPCSTR pszCatalogPath, LPCSTR pszParentXPath, LPCSTR pszName)
{
    return AddItemElement(pszCatalogPath, pszParentXPath, pszName, TRUE, NULL);
}

int AddCatalogPath(LPCSTR pszCachePath)
{
    BOOL bFolder = IsExistingDirectory(pszCachePath);
    CString strFolder, strName;
    SplitCatalogPath(pszCachePath, CCatalogAccess::GetCacheRoot(), strFolder, strName);

    // The parent's own name goes into its step untrimmed; a top-level
    // parent's name goes in as a folder path (and so trimmed).
    CString strParentXPath;
    // A folder part "a\b" gives BuildCatalogXPath("a", TRUE, "b"); a part "a" with no backslash
    // gives BuildCatalogXPath("a", TRUE, "").
    int nSlash = strFolder.ReverseFind('\\');
    if (nSlash < 0)
        strParentXPath = BuildCatalogXPath(strFolder, TRUE, "");
    else
        strParentXPath = BuildCatalogXPath(strFolder.Left(nSlash), TRUE, strFolder.Mid(nSlash + 1));

    // The application's catalogue path is read here, outside the lock, and passed to the add,
    // which takes the lock itself.
    CString strCatalogPath = CCatalogAccess::GetCatalogPath();
    if (bFolder)
        AddCatalogFolder(strCatalogPath, strParentXPath, strName);
    else
        AddCatalogFile(strCatalogPath, strParentXPath, strName, pszCachePath);
    // The result is 0 whether or not an element was added.
    return 0;
}

int AddCatalogFolders(LPCSTR pszCachePath)
{
    CString strCacheRoot = CCatalogAccess::GetCacheRoot();
    CString strPath(pszCachePath ? pszCachePath : "");
    // The path is cut at each backslash in turn, outer folders first, so a parent's element is
    // added before its child's. The last component, the item itself, is never cut off and is never
    // added here.
    for (int nSlash = strPath.Find('\\'); nSlash >= 0; nSlash = strPath.Find('\\', nSlash + 1))
    {
        CString strFolder = strPath.Left(nSlash);
        // The test compares lengths only: with root "C:\root" and path "C:\root\a\b\x.txt", the
        // parts "C:" and "C:\root" are skipped, and "C:\root\a" and "C:\root\a\b" are checked when
        // they are existing directories.
        if (strFolder.GetLength() <= strCacheRoot.GetLength() || !IsExistingDirectory(strFolder))
            continue;
        BOOL bListed = FALSE;
        // A catalogue that cannot be read gives a failed result, and the folder is not added. Each
        // test and each add is an access of its own, with no lock held across them.
        if (SUCCEEDED(IsInCatalog(strFolder, &bListed)) && !bListed)
            AddCatalogPath(strFolder);
    }
    return 0;
}

int AddCatalogTree(LPCSTR pszCachePath)
{
    // The folder's own element comes first, so the files and subfolders below find their parent.
    AddCatalogPath(pszCachePath);

    CString strFolder = CString(pszCachePath) + "\\";
    CDiskObject disk;
    CStringArray files;
    // Files come with full paths; subfolders come as bare names, joined to the folder below.
    disk.EnumFilesInDirectory(strFolder, files, CDiskObject::EF_FULL_PATHS);
    for (int i = 0; i < files.GetSize(); i++)
    {
        // A transfer's partial file is never an item.
        if (!IsPartialCacheFile(files[i]))
            AddCatalogPath(files[i]);
    }

    CStringArray folders;
    disk.EnumDirectories(strFolder, folders);
    for (int i = 0; i < folders.GetSize(); i++)
    {
        CString strSubfolder = CString(pszCachePath) + "\\" + folders[i];
        // A link may lead back up the tree: it is listed, not entered.
        if (IsFileSystemLink(strSubfolder))
            AddCatalogPath(strSubfolder);
        else
            AddCatalogTree(strSubfolder);
    }
    return 0;
}

int RemoveCatalogItem(LPCSTR pszCachePath, BOOL bRefresh)
{
    // The file expression is tried first and the folder expression second, because the item may be
    // gone from the disk and its kind cannot be read there.
    CString strFileXPath = ItemXPath(pszCachePath, FALSE);
    if (strFileXPath.IsEmpty())
        return 0;
    CString strFolderXPath = ItemXPath(pszCachePath, TRUE);

    int nResult = 0;
    BOOL bDone = AccessCatalog(NULL, [&](CCatalogDocument& doc, LPCSTR pszCatalogPath) {
        IXMLDOMNodePtr fileElement = doc.SelectFirst(strFileXPath);
        IXMLDOMNodePtr element = fileElement ? fileElement : doc.SelectFirst(strFolderXPath);
        if (!element)
            return;
        // The result is set as soon as an element is selected, even when it has no parent and
        // nothing is removed.
        nResult = 1;
        IXMLDOMNodePtr parent = element->GetparentNode();
        if (parent)
        {
            parent->removeChild(element);
            SaveCatalog(doc, pszCatalogPath);
        }
    });
    // A failed access also counts as 1, so the refresh below follows a DOM failure too.
    if (!bDone)
        nResult = 1;
    // The access is over: the lock is left and any report shown.
    if (nResult && bRefresh)
    {
        // Both refreshes run after the access has ended, with no lock held.
        PostRefreshKeyToExplorer();
        RefreshAllViews(NULL);
    }
    return nResult;
}

HRESULT IsInCatalog(LPCSTR pszCachePath, BOOL* pbInCatalog)
{
    // A null out pointer returns before any access.
    if (!pbInCatalog)
        return E_POINTER;
    CString strXPath = ItemXPath(pszCachePath, IsExistingDirectory(pszCachePath));

    // The flag is written only when the catalogue loaded, because ReadCatalog skips the body
    // otherwise. A path that names no item gives S_OK with FALSE.
    BOOL bRead = ReadCatalog([&](CCatalogDocument& doc) { *pbInCatalog = SelectFirstOrNone(doc, strXPath) != NULL; });
    return bRead ? S_OK : E_FAIL;
}

HRESULT GetCatalogPublicUrl(LPCSTR pszCachePath, CString& strUrl)
{
    CString strXPath = ItemXPath(pszCachePath, IsExistingDirectory(pszCachePath));

    BOOL bRead = ReadCatalog([&](CCatalogDocument& doc) {
        IXMLDOMNodePtr element = SelectFirstOrNone(doc, strXPath);
        if (element)
            CCatalogDocument::GetAttribute(element, "publicurl", strUrl);
    });
    return bRead ? S_OK : E_FAIL;
}

int SetCatalogPublicUrl(LPCSTR pszCachePath, LPCSTR pszUrl)
{
    // A null URL is written as the empty string.
    ReplaceItemAttribute(pszCachePath, "publicurl", pszUrl ? pszUrl : "");
    return 1;
}

int SetCatalogAccessType(LPCSTR pszCachePath, int nAccessType)
{
    // Values outside 0 to 9 return before any access, so the single digit below always fits: 7
    // gives "7".
    if (nAccessType < 0 || nAccessType > 9)
        return 1;
    char szDigit[2] = {(char)('0' + nAccessType), '\0'};
    ReplaceItemAttribute(pszCachePath, "accesstype", szDigit);
    return 1;
}

int SetCatalogTime(LPCSTR pszCachePath, long nTime)
{
    CString strXPath = ItemXPath(pszCachePath, IsExistingDirectory(pszCachePath));
    if (strXPath.IsEmpty())
        return 1;
    CString strTime = DecimalText(nTime);
    // Unlike ReplaceItemAttribute, a missing time is appended, and the document is saved whenever
    // the element exists, even when the value is unchanged.
    AccessCatalog(NULL, [&](CCatalogDocument& doc, LPCSTR pszCatalogPath) {
        IXMLDOMNodePtr element = doc.SelectFirst(strXPath);
        if (!element)
            return;
        if (!CCatalogDocument::ReplaceAttribute(element, "time", strTime))
            doc.AppendAttribute(element, "time", strTime);
        SaveCatalog(doc, pszCatalogPath);
    });
    return 1;
}

namespace
{
// An optional sign and decimal digits, nothing else.
BOOL ParseDecimal(const CString& strText, LONGLONG& nValue)
{
    // A leading "-" is the only sign taken.
    int nStart = strText.Left(1) == "-" ? 1 : 0;
    // The empty text and a lone "-" are refused, and so is anything over 20 characters: at most a
    // sign and 19 digits.
    if (strText.GetLength() <= nStart || strText.GetLength() > 20)
        return FALSE;
    LONGLONG n = 0;
    for (int i = nStart; i < strText.GetLength(); ++i)
    {
        // The guard refuses to multiply once n exceeds 922337203685477579, so the largest value
        // accepted is 9223372036854775799. The last few values up to the 64-bit maximum are
        // refused even though they would fit.
        if (strText[i] < '0' || strText[i] > '9' || n > (0x7FFFFFFFFFFFFFFFLL - 9) / 10)
            return FALSE;
        n = n * 10 + (strText[i] - '0');
    }
    nValue = nStart ? -n : n;
    return TRUE;
}

// Both attributes are replaced, or appended where missing. Nothing is saved here; the caller
// saves.
void SetServerBase(CCatalogDocument& doc, IXMLDOMNode* pElement, const CatalogServerBase& base)
{
    CString strTime, strSize;
    strTime.Format("%I64d", base.nTime);
    strSize.Format("%I64d", base.nSize);
    if (!CCatalogDocument::ReplaceAttribute(pElement, NSF_CACHED_SERVER_TIME, strTime))
        doc.AppendAttribute(pElement, NSF_CACHED_SERVER_TIME, strTime);
    if (!CCatalogDocument::ReplaceAttribute(pElement, NSF_CACHED_SERVER_SIZE, strSize))
        doc.AppendAttribute(pElement, NSF_CACHED_SERVER_SIZE, strSize);
}
} // namespace

CatalogServerBase ReadCatalogServerBase(IXMLDOMNode* pElement)
{
    CatalogServerBase base = {false, 0, 0};
    CString strTime, strSize;
    // Both attributes must be present and parse. If the time parses and the size does not, nTime
    // holds a value while bKnown is false, so callers read the numbers only when bKnown is set.
    base.bKnown = CCatalogDocument::GetAttribute(pElement, NSF_CACHED_SERVER_TIME, strTime) &&
                  CCatalogDocument::GetAttribute(pElement, NSF_CACHED_SERVER_SIZE, strSize) &&
                  ParseDecimal(strTime, base.nTime) && ParseDecimal(strSize, base.nSize);
    return base;
}

std::vector<CatalogServerBase> GetCatalogServerBases(const std::vector<CString>& vecCachePaths)
{
    const CatalogServerBase unknown = {false, 0, 0};
    // The results are indexed like the paths. Only file expressions are built, so a folder path
    // stays unknown; an unreadable catalogue leaves every entry unknown.
    std::vector<CatalogServerBase> bases(vecCachePaths.size(), unknown);
    std::vector<CString> xpaths;
    for (const CString& strPath : vecCachePaths)
        xpaths.push_back(ItemXPath(strPath, FALSE));
    ReadCatalog([&](CCatalogDocument& doc) {
        for (size_t i = 0; i < xpaths.size(); i++)
        {
            IXMLDOMNodePtr element = SelectFirstOrNone(doc, xpaths[i]);
            if (element)
                bases[i] = ReadCatalogServerBase(element);
        }
    });
    return bases;
}

BOOL ApplyCatalogFileSizes(CCatalogDocument& doc, const std::vector<CatalogFileSize>& files)
{
    BOOL bChanged = FALSE;
    for (const CatalogFileSize& file : files)
    {
        IXMLDOMNodePtr element = SelectFirstOrNone(doc, ItemXPath(file.strCachePath, FALSE));
        if (!element)
            continue;
        CString strSize;
        strSize.Format("%I64d", file.nSize);
        CString strTime = DecimalText(file.nTime);
        if (!CCatalogDocument::ReplaceAttribute(element, "size", strSize))
            doc.AppendAttribute(element, "size", strSize);
        if (!CCatalogDocument::ReplaceAttribute(element, "time", strTime))
            doc.AppendAttribute(element, "time", strTime);
        // Without a known server record, the element's existing record is left as it was.
        if (file.bServerKnown)
        {
            const CatalogServerBase base = {true, file.nServerTime, file.nServerSize};
            SetServerBase(doc, element, base);
        }
        // Any found element counts as a change, even when its values were already the same.
        bChanged = TRUE;
    }
    return bChanged;
}

namespace
{
// The known records of the element's file children and of every file
// below its folder children, the paths after the prefix.
void CollectServerBases(IXMLDOMNode* pFolder, const std::string& strPrefix, CatalogServerBaseMap& bases)
{
    // All child nodes are walked; nodes that are not elements, and elements without a name, are
    // skipped.
    IXMLDOMNodeListPtr children = IXMLDOMNodePtr(pFolder)->GetchildNodes();
    long nChildren = children ? children->Getlength() : 0;
    for (long i = 0; i < nChildren; ++i)
    {
        IXMLDOMNodePtr child = children->Getitem(i);
        CString strName;
        if (child->GetnodeType() != NODE_ELEMENT || !CCatalogDocument::GetAttribute(child, "name", strName))
            continue;
        CString strKind = CCatalogDocument::FromDom(child->GetnodeName());
        // Keys grow one "\name" per level: a folder child "sub" holding "y.txt" gives
        // "\sub\y.txt". Elements other than folder and file are ignored.
        std::string strPath = strPrefix + "\\" + (LPCSTR)strName;
        if (strKind == "folder")
            CollectServerBases(child, strPath, bases);
        else if (strKind == "file")
        {
            CatalogServerBase base = ReadCatalogServerBase(child);
            if (base.bKnown)
                bases.insert(std::make_pair(strPath, base));
        }
    }
}

} // namespace

CatalogServerBaseMap GetCatalogServerBasesBelow(LPCSTR pszCachePath)
{
    CatalogServerBaseMap bases;
    // A path that is not an existing directory is read as a file, and its own record goes under
    // the key "". For a folder, only the files below it are recorded, never the folder itself.
    BOOL bFolder = IsExistingDirectory(pszCachePath);
    CString strXPath = ItemXPath(pszCachePath, bFolder);
    ReadCatalog([&](CCatalogDocument& doc) {
        IXMLDOMNodePtr element = SelectFirstOrNone(doc, strXPath);
        if (!element)
            return;
        if (bFolder)
            CollectServerBases(element, "", bases);
        else
        {
            CatalogServerBase base = ReadCatalogServerBase(element);
            if (base.bKnown)
                bases.insert(std::make_pair(std::string(), base));
        }
    });
    return bases;
}

int SetCatalogServerBasesBelow(LPCSTR pszCachePath, const CatalogServerBaseMap& bases)
{
    // An empty map returns before any access.
    if (bases.empty())
        return 1;
    CString strPath(pszCachePath ? pszCachePath : "");
    AccessCatalog(NULL, [&](CCatalogDocument& doc, LPCSTR pszCatalogPath) {
        BOOL bChanged = FALSE;
        for (const auto& base : bases)
        {
            // Each key is appended to the new path, so "\sub\y.txt" below "C:\root\new" selects
            // the file element of "C:\root\new\sub\y.txt", and the key "" selects the path itself.
            IXMLDOMNodePtr element = SelectFirstOrNone(doc, ItemXPath(strPath + base.first.c_str(), FALSE));
            if (!element)
                continue;
            SetServerBase(doc, element, base.second);
            bChanged = TRUE;
        }
        // The document is saved only when at least one element got a record.
        if (bChanged)
            SaveCatalog(doc, pszCatalogPath);
    });
    return 1;
}

int SetCatalogFileSizes(const std::vector<CatalogFileSize>& files)
{
    AccessCatalog(NULL, [&](CCatalogDocument& doc, LPCSTR pszCatalogPath) {
        if (ApplyCatalogFileSizes(doc, files))
            SaveCatalog(doc, pszCatalogPath);
    });
    return 1;
}

int RenameCatalogItem(LPCSTR pszOldCachePath, LPCSTR pszNewCachePath)
{
    // The kind is read from the new path, because the caller has already moved the local item
    // there.
    BOOL bFolder = IsExistingDirectory(pszNewCachePath);
    CString strCacheRoot = CCatalogAccess::GetCacheRoot();
    CString strFolder, strOldName, strNewFolder, strNewName;
    SplitCatalogPath(pszOldCachePath, strCacheRoot, strFolder, strOldName);
    SplitCatalogPath(pszNewCachePath, strCacheRoot, strNewFolder, strNewName);
    if (strOldName.IsEmpty() || strNewName.IsEmpty())
        return 1;
    // Both in the old folder: a rename never moves the element.
    CString strNewXPath = BuildCatalogXPath(strFolder, bFolder, strNewName);
    CString strOldXPath = BuildCatalogXPath(strFolder, bFolder, strOldName);

    AccessCatalog(NULL, [&](CCatalogDocument& doc, LPCSTR pszCatalogPath) {
        // An existing element with the new name stops the rename, so the folder never holds two
        // elements of one name.
        if (doc.SelectFirst(strNewXPath))
            return;
        IXMLDOMNodePtr element = doc.SelectFirst(strOldXPath);
        if (!element)
            return;
        CCatalogDocument::ReplaceAttribute(element, "name", strNewName);
        CCatalogDocument::ReplaceAttribute(element, "displayname", strNewName);
        SaveCatalog(doc, pszCatalogPath);
    });
    return 1;
}

int ListCatalogFolder(LPCSTR pszRelativeFolder, CCatalogChildList& children)
{
    // The listing holds the writers' lock for the whole walk, though it only reads.
    AccessCatalog(
        NULL,
        [&](CCatalogDocument& doc, LPCSTR) {
            // The kept lookup may yield several folder elements for one path. The children of each
            // are appended, folders before files for each element, and null entries are skipped.
            for (IXMLDOMNodePtr& folder : CCatalogCache::Instance().FindFolders(doc, pszRelativeFolder))
            {
                if (!folder)
                    continue;
                AppendChildren(folder, "folder", NSF_ITEM_FOLDER, children);
                AppendChildren(folder, "file", NSF_ITEM_FILE, children);
            }
        },
        CATALOG_SILENT_FAILURE);
    return 1;
}

namespace
{
BOOL HasFolderChild(IXMLDOMNode* pElement)
{
    // Only a direct folder child counts.
    return CCatalogDocument::SelectFirst(pElement, "folder") != NULL;
}

// The names of the folder children of the elements of the expression that
// hold a folder themselves.
std::set<std::string> FoldersWithSubfolders(CCatalogDocument& doc, const CString& strXPath)
{
    std::set<std::string> names;
    IXMLDOMNodeListPtr parents = doc.Select(strXPath);
    long nParents = CCatalogDocument::Count(parents);
    for (long i = 0; i < nParents; i++)
    {
        IXMLDOMNodeListPtr children = CCatalogDocument::Select(parents->Getitem(i), "folder");
        long nChildren = CCatalogDocument::Count(children);
        for (long j = 0; j < nChildren; j++)
        {
            IXMLDOMNodePtr child = children->Getitem(j);
            CString strName;
            // A name already in the set is not tested again, so a name found under several parent
            // elements is recorded once.
            if (child && CCatalogDocument::GetAttribute(child, "name", strName) &&
                !names.count(std::string((LPCSTR)strName)) && HasFolderChild(child))
                names.insert(std::string((LPCSTR)strName));
        }
    }
    return names;
}
} // namespace

int CatalogFolderHasSubfolders(LPCSTR pszRelativeFolder)
{
    std::vector<CString> components;
    CStringTokenizer tokens(pszRelativeFolder ? pszRelativeFolder : "", CStringTokenizer::BACKSLASH);
    while (tokens.HasMoreTokens())
        components.push_back(tokens.NextToken());
    CString strParent;
    // "a\b\c" gives the parent "a\b" and the last component "c"; a single component gives the
    // empty parent.
    for (size_t i = 0; i + 1 < components.size(); i++)
        strParent += (i ? "\\" : "") + components[i];

    int nResult = 0;
    ReadCatalog(
        [&](CCatalogDocument& doc) {
            // With no components, the answer is whether any element of the top expression has a
            // folder child; the loop stops at the first hit.
            if (components.empty())
            {
                IXMLDOMNodeListPtr tops = doc.Select(BuildCatalogXPath("", TRUE, ""));
                for (long i = 0; i < CCatalogDocument::Count(tops) && !nResult; i++)
                    nResult = HasFolderChild(tops->Getitem(i)) ? 1 : 0;
                return;
            }
            CString strParentXPath = BuildCatalogXPath(strParent, TRUE, "");
            CCatalogCache& cache = CCatalogCache::Instance();
            // The set for the parent expression is computed once and kept. Later calls for
            // siblings find it without walking the document again.
            const std::set<std::string>* pNames = cache.FindFoldersWithSubfolders(strParentXPath);
            if (!pNames)
            {
                cache.KeepFoldersWithSubfolders(strParentXPath, FoldersWithSubfolders(doc, strParentXPath));
                pNames = cache.FindFoldersWithSubfolders(strParentXPath);
            }
            // A set that is still missing after keeping gives 0, as does a last component that is
            // not in it.
            nResult = pNames && pNames->count(std::string((LPCSTR)components.back())) ? 1 : 0;
        },
        CATALOG_SILENT_FAILURE);
    return nResult;
}

BOOL MoveLocalFile(LPCSTR pszPath, LPCSTR pszNewPath)
{
    // The marks follow: a file in step stays in step under its new name.
    CMarkStore* pStore = CMarkStore::GetCurrent();
    // Without a current mark store, the plain system move runs, and the marks stay under the old
    // path.
    return pStore ? pStore->MoveWithMarks(pszPath, pszNewPath) : MoveFileA(pszPath, pszNewPath);
}

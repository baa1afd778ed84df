/*
 * Reads a file's version resource with the system version functions and also walks the raw block
 * itself. Load fetches the block into m_pBlock, ParseBlock fills the parallel key and value arrays
 * through BlockReader, VerQueryValueA supplies the fixed info, and ChooseTranslation picks the
 * string-table key that QueryString then uses for every string lookup. BlockReader reads only
 * within the block, clipping each node to its parent and to the block end. Load must run before
 * the queries: until it succeeds, or after it fails, m_pBlock is NULL and QueryString and
 * GetLanguageName return FALSE.
 */
#include "CFileVersionInfo.h"

#include "CFile.h"
#include "CFileStatus.h"

#include <stdlib.h>
#include <string.h>

namespace
{
// Lengths above these end the walk: a block this large is not a version
// resource anyone wrote by hand, and the walk must stay cheap.
const UINT kMaxRootLength = 50000;
const UINT kMaxRootChildLength = 40000;
const UINT kMaxTableLength = 30000;
const UINT kMaxStringLength = 10000;
const UINT kMaxVarLength = 10000;
// Caps on the number of siblings each loop visits. Reaching one only ends that loop, while a node
// over its length limit abandons the whole walk.
const int kMaxRootChildren = 100;
const int kMaxTables = 200;
const int kMaxStrings = 500;
const int kMaxVars = 100;

// One node of the block: a header, its key, its value, then its children,
// each part aligned to 4 bytes from the start of the block.
struct Node
{
    // The length as the header gives it, not clipped; Next steps over this many bytes.
    UINT nLength;
    CString strKey;
    const BYTE* pValue;
    UINT nValueBytes;
    const BYTE* pChildren;
    // The end of the node, clipped to the parent's end and the block's end; pValue and pChildren
    // are clipped to it in turn.
    const BYTE* pEnd;
};

// Reads the nodes of one block in either layout; every pointer it yields stays within [m_pBlock,
// m_pLimit].
class BlockReader
{
public:
    BlockReader(const BYTE* pBlock, UINT nSize, BOOL bWide)
        : m_pBlock(pBlock)
        , m_pLimit(pBlock + nSize)
        , m_bWide(bWide)
    {
    }

    // Reads the node at p, which must lie within pParentEnd. FALSE when it
    // does not fit.
    BOOL Read(const BYTE* p, const BYTE* pParentEnd, Node& node) const
    {
        // The 32-bit header holds length, value length and type words; the 16-bit header holds
        // length and value length only.
        UINT nHeader = m_bWide ? 6 : 4;
        if (pParentEnd > m_pLimit)
            pParentEnd = m_pLimit;
        if (p + nHeader > pParentEnd)
            return FALSE;
        node.nLength = Word(p);
        UINT nValueLength = Word(p + 2);
        WORD wType = m_bWide ? Word(p + 4) : 0;
        // A length shorter than its header cannot hold a node; with a length of 0, Next would
        // return p itself.
        if (node.nLength < nHeader)
            return FALSE;
        node.pEnd = p + node.nLength;
        if (node.pEnd > pParentEnd)
            node.pEnd = pParentEnd;

        const BYTE* pKey = p + nHeader;
        const BYTE* pAfterKey = pKey;
        node.strKey = ReadText(pKey, node.pEnd, &pAfterKey);
        node.pValue = Align(pAfterKey);
        // A text value's length counts characters in the 32-bit layout.
        node.nValueBytes = (m_bWide && wType == 1) ? nValueLength * 2 : nValueLength;
        if (node.pValue > node.pEnd)
            node.pValue = node.pEnd;
        // The value length is clipped to what remains of the node, so a bad header cannot carry a
        // read past it.
        if (node.nValueBytes > (UINT)(node.pEnd - node.pValue))
            node.nValueBytes = (UINT)(node.pEnd - node.pValue);
        node.pChildren = Align(node.pValue + node.nValueBytes);
        if (node.pChildren > node.pEnd)
            node.pChildren = node.pEnd;
        return TRUE;
    }

    // The node after one that starts at p.
    const BYTE* Next(const BYTE* p, const Node& node) const { return Align(p + node.nLength); }

    CString ValueText(const Node& node) const
    {
        // A value with no bytes, or with a zero first byte, gives empty text.
        if (node.nValueBytes == 0 || node.pValue[0] == 0)
            return CString();
        return ReadText(node.pValue, node.pValue + node.nValueBytes, NULL);
    }

private:
    static WORD Word(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }

    // Rounds up to a multiple of 4 counted from the block's start, not from the address: offset 13
    // gives 16, and 16 stays 16.
    const BYTE* Align(const BYTE* p) const
    {
        size_t nOffset = (size_t)(p - m_pBlock);
        return m_pBlock + ((nOffset + 3) & ~(size_t)3);
    }

    // Zero-terminated text within [p, pEnd); *ppAfter past its terminator.
    CString ReadText(const BYTE* p, const BYTE* pEnd, const BYTE** ppAfter) const
    {
        if (!m_bWide)
        {
            const BYTE* q = p;
            while (q < pEnd && *q)
                q++;
            if (ppAfter)
                *ppAfter = q < pEnd ? q + 1 : q;
            return CString((LPCSTR)p, (int)(q - p));
        }
        int nChars = 0;
        const BYTE* q = p;
        // Wide text is read in byte pairs until a zero pair appears or fewer than two bytes
        // remain.
        while (q + 1 < pEnd && (q[0] | q[1]))
        {
            q += 2;
            nChars++;
        }
        if (ppAfter)
            *ppAfter = q + 1 < pEnd ? q + 2 : pEnd;
        if (nChars == 0)
            return CString();
        // The bytes need not be aligned for WCHAR: copy them out.
        WCHAR* pszWide = new WCHAR[nChars];
        memcpy(pszWide, p, (size_t)nChars * 2);
        CString strText;
        // The first call sizes the ANSI text and the second converts into the buffer; if either
        // fails, the text becomes "Error".
        int nBytes = WideCharToMultiByte(CP_ACP, 0, pszWide, nChars, NULL, 0, NULL, NULL);
        if (nBytes > 0)
        {
            LPSTR pszText = strText.GetBuffer(nBytes);
            nBytes = WideCharToMultiByte(CP_ACP, 0, pszWide, nChars, pszText, nBytes, NULL, NULL);
            strText.ReleaseBuffer(nBytes > 0 ? nBytes : 0);
        }
        if (nBytes <= 0)
            strText = "Error";
        delete[] pszWide;
        return strText;
    }

    const BYTE* m_pBlock;
    const BYTE* m_pLimit;
    BOOL m_bWide;
};
} // namespace

// An empty or NULL path takes the module file of the instance handle; the block itself is read
// only by Load.
CFileVersionInfo::CFileVersionInfo(LPCSTR pszPath)
    : m_pBlock(NULL)
    , m_nBlockSize(0)
    , m_tModified(0)
    , m_dwTranslation(0)
{
    memset(&m_fixedInfo, 0, sizeof m_fixedInfo);
    memset(m_wVersion, 0, sizeof m_wVersion);
    if (pszPath && *pszPath)
    {
        m_strPath = pszPath;
    }
    else
    {
        char szPath[520];
        DWORD nLength = GetModuleFileNameA(AfxGetInstanceHandle(), szPath, sizeof szPath - 1);
        // A truncated path still ends in a terminator, because the call is given one byte less
        // than the buffer.
        szPath[nLength < sizeof szPath ? nLength : sizeof szPath - 1] = '\0';
        m_strPath = szPath;
    }
}

CFileVersionInfo::~CFileVersionInfo()
{
    Reset();
}

// Drops the block and everything derived from it; the path and m_tModified stay.
void CFileVersionInfo::Reset()
{
    delete[] m_pBlock;
    m_pBlock = NULL;
    m_nBlockSize = 0;
    m_aKeys.RemoveAll();
    m_aValues.RemoveAll();
    memset(&m_fixedInfo, 0, sizeof m_fixedInfo);
    memset(m_wVersion, 0, sizeof m_wVersion);
    m_dwTranslation = 0;
    m_strDescription.Empty();
    m_strCopyright.Empty();
    m_strTranslationKey.Empty();
}

BOOL CFileVersionInfo::Load()
{
    Reset();
    CFileStatus status;
    m_tModified = 0;
    if (!CFile::GetStatus(m_strPath, status))
        return FALSE;
    // A zero modification time counts as failure, just like a file whose status cannot be read.
    m_tModified = status.m_mtime.GetTime();
    if (m_tModified == 0)
        return FALSE;

    DWORD dwHandle = 0;
    DWORD nSize = GetFileVersionInfoSizeA(m_strPath, &dwHandle);
    if (nSize == 0)
        return FALSE;
    // One extra zeroed byte lies past the reported size.
    m_pBlock = new BYTE[nSize + 1];
    memset(m_pBlock, 0, nSize + 1);
    m_nBlockSize = nSize;
    if (!GetFileVersionInfoA(m_strPath, 0, nSize, m_pBlock))
    {
        Reset();
        return FALSE;
    }

    // The entries come from the raw walk; a walk that stops early keeps the entries it had already
    // added.
    ParseBlock(m_pBlock, m_nBlockSize);

    VS_FIXEDFILEINFO* pFixed = NULL;
    UINT nFixed = 0;
    // The root query gives the fixed info; anything shorter than VS_FIXEDFILEINFO fails the load,
    // and Reset then clears the parsed entries too.
    if (!VerQueryValueA(m_pBlock, "\\", (LPVOID*)&pFixed, &nFixed) || pFixed == NULL || nFixed < sizeof m_fixedInfo)
    {
        Reset();
        return FALSE;
    }
    m_fixedInfo = *pFixed;
    // Version words, most significant first: dwFileVersionMS 0x00020005 and dwFileVersionLS
    // 0x00000007 give 2.5.0.7.
    m_wVersion[0] = HIWORD(m_fixedInfo.dwFileVersionMS);
    m_wVersion[1] = LOWORD(m_fixedInfo.dwFileVersionMS);
    m_wVersion[2] = HIWORD(m_fixedInfo.dwFileVersionLS);
    m_wVersion[3] = LOWORD(m_fixedInfo.dwFileVersionLS);

    // Must follow the fixed info and come before the string queries, which use the key it sets.
    ChooseTranslation();

    QueryString("FileDescription", m_strDescription);
    QueryString("LegalCopyright", m_strCopyright);
    return TRUE;
}

void CFileVersionInfo::ChooseTranslation()
{
    m_dwTranslation = 0;
    DWORD* pList = NULL;
    UINT nBytes = 0;
    if (VerQueryValueA(m_pBlock, "\\VarFileInfo\\Translation", (LPVOID*)&pList, &nBytes) && pList)
    {
        int nCount = (int)(nBytes / sizeof(DWORD));
        // Preference order, first match wins: the user's exact language, then the same low byte,
        // then language 0 or low byte 0, then language 9 or low byte 9, then the first entry. An
        // empty list leaves the translation at 0.
        WORD wUser = GetUserDefaultLangID();
        int nChosen = -1;
        for (int i = 0; i < nCount && nChosen < 0; i++)
            if (LOWORD(pList[i]) == wUser)
                nChosen = i;
        for (int i = 0; i < nCount && nChosen < 0; i++)
            if (LOBYTE(LOWORD(pList[i])) == LOBYTE(wUser))
                nChosen = i;
        for (int i = 0; i < nCount && nChosen < 0; i++)
            if (LOWORD(pList[i]) == 0 || LOBYTE(LOWORD(pList[i])) == 0)
                nChosen = i;
        for (int i = 0; i < nCount && nChosen < 0; i++)
            if (LOWORD(pList[i]) == 9 || LOBYTE(LOWORD(pList[i])) == 9)
                nChosen = i;
        if (nChosen < 0 && nCount > 0)
            nChosen = 0;
        if (nChosen >= 0)
            m_dwTranslation = pList[nChosen];
    }
    // Language first, then code page: translation 0x04B00409 gives "040904B0", and 0 gives
    // "00000000".
    m_strTranslationKey.Format("%04X%04X", LOWORD(m_dwTranslation), HIWORD(m_dwTranslation));

    CString strProbe;
    // The chosen table is kept only when it holds both FileVersion and FileDescription.
    if (QueryString("FileVersion", strProbe) && QueryString("FileDescription", strProbe))
        return;
    // The translation list does not name a table that holds the strings:
    // the first table does.
    CFileVersionInfo scratch(m_strPath);
    CString strFirst = scratch.ParseBlock(m_pBlock, m_nBlockSize, TRUE);
    if (strFirst.IsEmpty())
        return;
    m_strTranslationKey = strFirst;
    // Turns the key text back into the translation word: "040904B0" parses to 0x040904B0, so
    // language 0x0409 goes to the low word and 0x04B0 to the high word.
    DWORD dwKey = strtoul(strFirst, NULL, 16);
    m_dwTranslation = MAKELONG(HIWORD(dwKey), LOWORD(dwKey));
}

BOOL CFileVersionInfo::GetLanguageName(CString& strName) const
{
    strName.Empty();
    if (m_pBlock == NULL)
        return FALSE;
    char szName[260];
    szName[0] = '\0';
    // Only the language word is named; TRUE is returned whenever a block exists, even if the name
    // stays empty.
    VerLanguageNameA(LOWORD(m_dwTranslation), szName, sizeof szName - 1);
    szName[sizeof szName - 1] = '\0';
    strName = szName;
    return TRUE;
}

void CFileVersionInfo::GetFileVersion(CString& strVersion) const
{
    strVersion.Format("%u.%u.%u.%u", (UINT)m_wVersion[0], (UINT)m_wVersion[1], (UINT)m_wVersion[2],
                      (UINT)m_wVersion[3]);
}

BOOL CFileVersionInfo::QueryString(LPCSTR pszName, CString& strValue) const
{
    strValue.Empty();
    if (m_pBlock == NULL || pszName == NULL)
        return FALSE;
    CString strPath;
    // For example "\StringFileInfo\040904B0\FileDescription".
    strPath.Format("\\StringFileInfo\\%s\\%s", (LPCSTR)m_strTranslationKey, pszName);
    LPSTR pszValue = NULL;
    UINT nLength = 0;
    if (!VerQueryValueA(m_pBlock, strPath, (LPVOID*)&pszValue, &nLength) || pszValue == NULL)
        return FALSE;
    // The reported length may or may not count the terminator.
    UINT n = 0;
    while (n < nLength && pszValue[n])
        n++;
    strValue = CString(pszValue, (int)n);
    return TRUE;
}

BOOL CFileVersionInfo::GetEntry(int nIndex, CString& strKey, CString& strValue) const
{
    // Keys and values are parallel arrays added together, so one index bound serves both.
    if (nIndex < 0 || nIndex >= m_aKeys.GetSize())
        return FALSE;
    strKey = m_aKeys[nIndex];
    strValue = m_aValues[nIndex];
    return TRUE;
}

CString CFileVersionInfo::ParseBlock(const BYTE* pBlock, UINT nSize, BOOL bFirstTableOnly)
{
    // Fewer than 8 bytes cannot hold the smallest header plus the layout byte.
    if (pBlock == NULL || nSize < 8)
        return CString();
    // The layout is judged from byte 6. The 32-bit header is 6 bytes, so the key's 'V' sits there;
    // the 16-bit header is 4 bytes, so byte 6 holds the key's third character.
    BlockReader reader(pBlock, nSize, pBlock[6] == 'V');
    const BYTE* pBlockEnd = pBlock + nSize;

    Node root;
    // The root must carry the VS_VERSION_INFO key and stay within kMaxRootLength.
    if (!reader.Read(pBlock, pBlockEnd, root) || root.strKey != "VS_VERSION_INFO" || root.nLength > kMaxRootLength)
        return CString();

    const BYTE* pChild = root.pChildren;
    for (int nChild = 0; nChild < kMaxRootChildren && pChild < root.pEnd; nChild++)
    {
        Node child;
        if (!reader.Read(pChild, root.pEnd, child) || child.nLength > kMaxRootChildLength)
            return CString();
        if (child.strKey == "StringFileInfo")
        {
            const BYTE* pTable = child.pChildren;
            for (int nTable = 0; nTable < kMaxTables && pTable < child.pEnd; nTable++)
            {
                Node table;
                if (!reader.Read(pTable, child.pEnd, table) || table.nLength > kMaxTableLength)
                    return CString();
                // Table keys are upper-cased, so entry keys and the first-table result are upper
                // case whatever the block holds.
                table.strKey.MakeUpper();
                if (bFirstTableOnly)
                    return table.strKey;
                const BYTE* pString = table.pChildren;
                for (int nString = 0; nString < kMaxStrings && pString < table.pEnd; nString++)
                {
                    Node str;
                    if (!reader.Read(pString, table.pEnd, str) || str.nLength > kMaxStringLength)
                        return CString();
                    // The entry key is "TABLEKEY|Name", for example "040904B0|FileVersion";
                    // duplicate names are kept side by side.
                    m_aKeys.Add(table.strKey + "|" + str.strKey);
                    m_aValues.Add(reader.ValueText(str));
                    pString = reader.Next(pString, str);
                }
                pTable = reader.Next(pTable, table);
            }
        }
        else if (child.strKey == "VarFileInfo")
        {
            // Var nodes add no entries; they are only read, and a bad one abandons the walk.
            const BYTE* pVar = child.pChildren;
            for (int nVar = 0; nVar < kMaxVars && pVar < child.pEnd; nVar++)
            {
                Node var;
                if (!reader.Read(pVar, child.pEnd, var) || var.nLength > kMaxVarLength)
                    return CString();
                pVar = reader.Next(pVar, var);
            }
        }
        pChild = reader.Next(pChild, child);
    }
    // Normal mode, and first-table mode with no string table, both end here with empty text.
    return CString();
}

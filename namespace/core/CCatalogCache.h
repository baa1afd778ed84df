// The catalogue as this process last parsed or saved it, kept while the
// file is unchanged, so that an access costs what it reads rather than a
// parse of the whole file. One document per process, for one file.
//
// The kept document stands for the file while the file's stamp is the one
// taken when it was loaded or saved: the file's save counter, a number in
// memory that every process shares and every save of the file by any
// process counts up, and the file's size, write and creation times. The
// counter tells apart two saves of one size within the file-time
// resolution; the times and size catch a writer that is not this program.
//
// Everything here runs under the catalogue lock (CCatalogAccess), which
// also covers every use of the document handed out: a caller that changes
// it must save it (CCatalogDocument::SaveFile, which restamps it) or, on
// any failure, Discard it. A document of the same file saved by someone
// else (another document of this process, another process) makes the kept
// one stale: the next access loads again. A synchronisation pass takes the
// kept document out of the keeping while it works on it (Take), so that
// the other accesses meanwhile see the file, not the pass's base.
//
// Never freed: the XML component may be gone before static objects are,
// and a document released then would call into it.
#pragma once

#include "afx.h"
#include "msxmlptr.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CCatalogDocument;

class CCatalogCache
{
public:
    // The process's one cache.
    static CCatalogCache& Instance();

    // The document of the file as it stands now: the kept one when the file
    // is unchanged since, else a fresh load that is kept from now on.
    // bLoaded: whether the file loaded (FALSE: the document is empty).
    CCatalogDocument& Document(LPCSTR pszPath, BOOL& bLoaded);

    // The kept document may no longer be the file's: dropped at the next
    // access.
    void Discard();

    // Around each use of a document handed out: one that an access nested
    // in the use replaced is freed only once the outermost use is over.
    void BeginUse();
    void EndUse();

    // After pDoc replaced the file at pszPath with strText: the file's
    // counter goes up; the kept document, when it is pDoc, stands for the new
    // file and keeps its text (taken over), else it is stale.
    void NoteSaved(LPCSTR pszPath, const CCatalogDocument* pDoc, std::string&& strText);

    // The text a save of doc would write now that pChild was appended to
    // pParent, made from the text of its last save; FALSE when doc is not
    // the kept document, its text is not known (it was loaded, not saved) or
    // cannot be walked (CCatalogText). strChild: the child's own text.
    BOOL TextWithChild(const CCatalogDocument& doc, IXMLDOMNode* pParent, const std::string& strChild,
                       std::string& strText) const;

    // For a synchronisation pass, whose base must stay as the pass found
    // the file while other accesses go on: the kept document, when it
    // stands for the file as it is now, taken out of the keeping with its
    // text, else a load of the file (bLoaded as for Document).
    struct Taken;
    Taken Take(LPCSTR pszPath);
    // A document taken and left unchanged back into the keeping, when the
    // file is still as it was taken and nothing else was kept since.
    void GiveBack(LPCSTR pszPath, Taken&& taken);
    // The document, which stands for the file as it is now, kept from now
    // on in place of any other, with the text its save writes (empty: not
    // known): its next access costs no load.
    void Adopt(LPCSTR pszPath, std::unique_ptr<CCatalogDocument> pDoc, std::string&& strText);

    // Beside the kept document, gone with it: for each folder (by its
    // selection expression) asked about, the names of its folder children
    // that hold folders themselves. NULL when not known yet.
    const std::set<std::string>* FindFoldersWithSubfolders(const CString& strFolderXPath) const;
    void KeepFoldersWithSubfolders(const CString& strFolderXPath, const std::set<std::string>& names);

    // The elements of the folder (its "\\"-separated relative path,
    // components trimmed; "" for "folders" itself), as the folder's
    // expression (BuildCatalogXPath) selects them, in document order; found
    // through an index of the folder children of each level asked about,
    // kept beside the document, so that a lookup costs no scan of the
    // siblings.
    std::vector<IXMLDOMNodePtr> FindFolders(CCatalogDocument& doc, LPCSTR pszRelativeFolder);

    // Loads of the file since the process started, and saves of a text made
    // by TextWithChild (tests, the benchmark).
    LONG GetLoadCount() const { return m_nLoads; }
    LONG GetChildTextCount() const { return m_nChildTexts; }

    struct Stamp
    {
        enum State
        {
            MISSING,
            PRESENT,
            UNKNOWN // never the same as another stamp
        } nState;
        ULONGLONG nSize;
        FILETIME ftWrite;
        FILETIME ftCreation;
        LONG nSaves;
    };
    // The file's stamp as it stands, and whether two name the same file.
    Stamp StampOf(LPCSTR pszPath);
    static bool SameStamp(const Stamp& a, const Stamp& b);

    struct Taken
    {
        std::unique_ptr<CCatalogDocument> pDoc;
        BOOL bLoaded;
        Stamp stamp;
        std::string strText; // as for the kept document
    };

private:
    CCatalogCache();
    CCatalogCache(const CCatalogCache&);
    CCatalogCache& operator=(const CCatalogCache&);

    // Keeps the counter of the path open (and drops the previous path's).
    void UseCounterOf(const CString& strPath);
    Stamp ReadStamp(LPCSTR pszPath) const;
    void DropDocument();

    CRITICAL_SECTION m_cs;
    CString m_strPath;
    CCatalogDocument* m_pDoc;
    BOOL m_bLoaded;
    BOOL m_bStale;
    Stamp m_stamp;
    // What the last save of the kept document wrote; empty when it was
    // loaded since.
    std::string m_strText;
    HANDLE m_hCounter;
    volatile LONG* m_pCounter;
    CString m_strCounterPath; // the file m_pCounter counts the saves of
    LONG m_nLoads;
    mutable LONG m_nChildTexts;
    int m_nUses;
    std::vector<CCatalogDocument*> m_retired;
    std::map<std::string, std::set<std::string>> m_foldersWithSubfolders;
    // The index of FindFolders lives beside the one cache, in its source:
    // the node pointers' type is hidden under Wine's headers.
    void ForgetFolderIndex();
};

// Local file-system helper: deletes files and folder trees, lists files and
// folders in a stable order, reads file information and makes paths absolute.
// A failing operation answers FALSE and keeps the reason in the error text;
// the next deleting, listing or information operation empties it.
//
// The tree walks never go through a link (junction or symbolic link): a link
// met inside a tree is listed as what it looks like, not entered, and a
// delete removes the link itself, never what it points to.
#pragma once

#include "afx.h"

class CDiskObject
{
public:
    enum
    {
        EF_ONLY_FILENAMES = 0,
        EF_FULL_PATHS = 1
    };

    CDiskObject();
    ~CDiskObject();

    BOOL RemoveFile(const CString& strFile);
    // Deletes the files directly in the folder; subfolders stay.
    BOOL EmptyDirectory(const CString& strDirectory);
    // Empties the folder of files, then removes it (fails while it has
    // subfolders). A link is removed as a link.
    BOOL RemoveDirectory(const CString& strDirectory);
    // The folder and everything below it, deepest folders first.
    BOOL RemoveDirectories(const CString& strDirectory);

    BOOL FileInformation(const CString& strFile, BY_HANDLE_FILE_INFORMATION& info);

    BOOL EnumFilesInDirectory(const CString& strDirectory, CStringArray& files, int nMode = EF_ONLY_FILENAMES);
    // Files of one folder matching a DOS wildcard, merged into the array in
    // ascending byte order (with what the array already holds).
    BOOL EnumFilesInDirectoryWithFilter(const CString& strFilter, const CString& strDirectory, CStringArray& files,
                                        int nMode = EF_ONLY_FILENAMES);
    // Every folder below, at any depth, as full paths ending in "\"; each
    // folder comes before its own subfolders.
    BOOL EnumAllDirectories(const CString& strDirectory, CStringArray& directories);
    // Names of the folders directly in the folder, in the system's order.
    BOOL EnumDirectories(const CString& strDirectory, CStringArray& directories);
    // Every file below a folder as full paths; any other path is added as is.
    BOOL EnumAllFiles(const CString& strPath, CStringArray& files);
    BOOL EnumAllFilesWithFilter(const CString& strFilter, const CString& strDirectory, CStringArray& files);

    // The updater's members. windows.h turns CopyFile and CreateDirectory
    // into CopyFileA and CreateDirectoryA here and in every caller alike.

    // Copies the file into the folder (made when missing) under its own
    // name, replacing a file there.
    BOOL CopyFile(const CString& strSource, const CString& strDestFolder);
    BOOL CopyFileAs(const CString& strSource, const CString& strDestFolder, const CString& strNewName);
    // Creates every missing level of the folder path; TRUE when all exist.
    BOOL CreateDirectory(const CString& strDirectory);
    // TRUE without doing anything when either name is empty.
    BOOL RenameFile(const CString& strOldName, const CString& strNewName);
    // The text after / before the last "\" of the qualified path.
    CString GetFileName(const CString& strPath);
    CString GetDirectoryName(const CString& strPath);

    CString GetErrorMessage() const { return m_strErrorMessage; }
    void ClearError();
    void SetSystemErrorMessage(DWORD dwError, const CString& strPath);
    void SetInternalErrorMessage();

    // An absolute folder path ending in "\" (UNC paths stay as they are).
    void QualifyPath(CString& strPath);
    // An absolute file path; the process's current directory is not changed.
    void QualifyFile(CString& strFile);

private:
    CDiskObject(const CDiskObject&);
    CDiskObject& operator=(const CDiskObject&);

    BOOL DeleteEntry(const CString& strPath);
    BOOL CollectDirectories(const CString& strDirectory, CStringArray& directories);

    CString m_strErrorMessage;
};

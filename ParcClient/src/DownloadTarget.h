#ifndef PARCCLIENT_DOWNLOADTARGET_H
#define PARCCLIENT_DOWNLOADTARGET_H

#include <cstdio>
#include <string>

// A download is written to a fresh file beside its destination and moved over
// the destination only when it completed, so a failed download leaves the
// previous copy alone. The temporary file is removed unless committed.
class DownloadTarget
{
public:
    explicit DownloadTarget(const std::string& destination);
    ~DownloadTarget();
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    bool IsOpen() const;
    FILE* File() const;
    // Flushes and closes the temporary file; false when the data did not
    // reach the disk.
    bool Close();
    // Replaces the destination with the closed temporary file.
    bool Commit();

private:
    std::string m_destination;
    std::string m_temporary;
    FILE* m_file;
    bool m_committed;
};

#endif

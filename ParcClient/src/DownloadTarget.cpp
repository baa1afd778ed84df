#include "DownloadTarget.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace
{

std::atomic<unsigned long> g_sequence(0);

// "<destination>.<pid>-<sequence>-<stamp>.parcelane-part": the one name of a
// partial file in the client's cache, which the client never takes for a
// user's file and removes once the process that wrote it has ended (the pid
// in decimal, the rest in hexadecimal). It never takes the form "_temp.":
// the client sweeps such files away at session start.
std::string TemporaryName(const std::string& destination, unsigned long attempt)
{
    unsigned long stamp = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[80];
    std::snprintf(suffix, sizeof suffix, ".%lu-%lx-%lx.parcelane-part", static_cast<unsigned long>(getpid()),
                  g_sequence.fetch_add(1) + attempt, stamp & 0xffffffUL);
    return destination + suffix;
}

} // namespace

DownloadTarget::DownloadTarget(const std::string& destination)
    : m_destination(destination)
    , m_file(nullptr)
    , m_committed(false)
{
    for (unsigned long attempt = 0; attempt < 100 && m_file == nullptr; ++attempt)
    {
        std::string name = TemporaryName(destination, attempt);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return;
        }
        m_file = fdopen(fd, "wb");
        if (m_file == nullptr)
        {
            close(fd);
            unlink(name.c_str());
            return;
        }
        m_temporary = name;
    }
}

DownloadTarget::~DownloadTarget()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    if (!m_temporary.empty() && !m_committed)
        unlink(m_temporary.c_str());
}

bool DownloadTarget::IsOpen() const
{
    return m_file != nullptr;
}
FILE* DownloadTarget::File() const
{
    return m_file;
}

bool DownloadTarget::Close()
{
    if (m_file == nullptr)
        return false;
    bool written = std::fflush(m_file) == 0 && !std::ferror(m_file);
    written = std::fclose(m_file) == 0 && written;
    m_file = nullptr;
    return written;
}

bool DownloadTarget::Commit()
{
    if (m_file != nullptr || m_temporary.empty())
        return false;
    if (std::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
        return false;
    m_committed = true;
    return true;
}

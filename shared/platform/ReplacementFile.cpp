#include "shared/platform/ReplacementFile.h"

#include "shared/platform/NativePath.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
std::string UniqueSuffix()
{
    static std::atomic<unsigned> s_counter{0};
    unsigned random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
    {
        random = static_cast<unsigned>(::getpid());
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%08x%04x", random, s_counter.fetch_add(1) & 0xFFFFu);
    return suffix;
}

// A symbolic link is replaced by writing beside the file it points to, so the link stays a link.
std::string RealTarget(const std::string& target)
{
    struct stat info = {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    {
        return target;
    }
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) == nullptr)
    {
        return target;
    }
    return resolved;
}
} // namespace

void CReplacementFile::SyncFolderOf(const std::string& path)
{
    std::string folder;
    std::string name;
    NativePath::SplitLast(path, folder, name);
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

CReplacementFile::CReplacementFile(std::string target) : m_target(std::move(target))
{
}

CReplacementFile::~CReplacementFile()
{
    Discard();
}

int CReplacementFile::Create(bool readable)
{
    Discard();
    m_target = RealTarget(m_target);
    std::string folder;
    std::string name;
    NativePath::SplitLast(m_target, folder, name);
    if (name.empty())
    {
        return EISDIR;
    }
    const std::string prefix =
        (folder.empty() ? std::string() : (folder == "/" ? folder : folder + "/")) + "." + name;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string candidate = prefix + ".tmp" + UniqueSuffix();
        const int flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC;
        const int descriptor = ::open(candidate.c_str(), flags, 0666);
        if (descriptor >= 0)
        {
            m_descriptor = descriptor;
            m_temporary = std::move(candidate);
            struct stat existing = {};
            if (::stat(m_target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            {
                ::fchmod(m_descriptor, existing.st_mode & 07777);
            }
            return 0;
        }
        if (errno != EEXIST)
        {
            return errno;
        }
    }
    return EEXIST;
}

int CReplacementFile::Commit(bool replaceExisting)
{
    if (m_descriptor < 0)
    {
        return EBADF;
    }
    int result = 0;
    if (::fsync(m_descriptor) != 0)
    {
        result = errno;
    }
    if (::close(std::exchange(m_descriptor, -1)) != 0 && result == 0)
    {
        result = errno;
    }
    if (result == 0)
    {
        if (replaceExisting)
        {
            if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            {
                result = errno;
            }
        }
        else if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) !=
                 0)
        {
            result = errno;
            if (result == EINVAL)
            {
                // The file system cannot rename without replacing: a hard link refuses an existing
                // target just as well.
                result = ::link(m_temporary.c_str(), m_target.c_str()) == 0 ? 0 : errno;
                if (result == 0)
                {
                    ::unlink(m_temporary.c_str());
                }
            }
        }
    }
    if (result != 0)
    {
        Discard();
        return result;
    }
    m_temporary.clear();
    SyncFolderOf(m_target);
    return 0;
}

void CReplacementFile::Discard() noexcept
{
    if (m_descriptor >= 0)
    {
        ::close(std::exchange(m_descriptor, -1));
    }
    if (!m_temporary.empty())
    {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

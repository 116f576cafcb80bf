#include "compat/registry/RegistryStore.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// A hive larger than this is not one we wrote; refuse it rather than
// allocate without bound.
constexpr off_t kMaxHiveSize = 64 * 1024 * 1024;
constexpr auto kLockWait = std::chrono::seconds(10);

struct SFileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const SFileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

SFileIdentity IdentityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct SCacheEntry
{
    SFileIdentity identity;
    std::shared_ptr<const CRegistryHive> contents;
};

// Parsed hives by file path, so that repeated reads (every CoCreateInstance
// reads the class hive) do not parse the file again while it is unchanged.
class CHiveCache
{
public:
    bool Find(const std::string& path, const SFileIdentity& identity,
              std::shared_ptr<const CRegistryHive>& out)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(path);
        if (it == m_entries.end() || !(it->second.identity == identity))
        {
            return false;
        }
        out = it->second.contents;
        return true;
    }

    void Store(const std::string& path, const SFileIdentity& identity,
               std::shared_ptr<const CRegistryHive> contents)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries[path] = {identity, std::move(contents)};
    }

private:
    std::mutex m_lock;
    std::map<std::string, SCacheEntry> m_entries;
};

CHiveCache& Cache()
{
    static CHiveCache* cache = new CHiveCache; // lives to the end of the process, by design
    return *cache;
}

const std::shared_ptr<const CRegistryHive>& EmptyHive()
{
    static const std::shared_ptr<const CRegistryHive>* empty =
        new std::shared_ptr<const CRegistryHive>(std::make_shared<CRegistryHive>());
    return *empty;
}

std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string UserConfigHome()
{
    std::string xdg = FromEnvironment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/')
    {
        return xdg;
    }
    std::string home = FromEnvironment("HOME");
    if (home.empty())
    {
        if (const passwd* entry = getpwuid(getuid()))
        {
            home = entry->pw_dir;
        }
    }
    return home + "/.config";
}

bool IsMachine(ERegistryHive hive)
{
    return hive == ERegistryHive::LocalMachine;
}

mode_t FileMode(ERegistryHive hive)
{
    return IsMachine(hive) ? 0644 : 0600;
}
mode_t FolderMode(ERegistryHive hive)
{
    return IsMachine(hive) ? 0755 : 0700;
}

ERegistryResult FromErrno(int error, ERegistryResult otherwise)
{
    switch (error)
    {
    case EACCES:
    case EPERM:
    case EROFS:
        return ERegistryResult::AccessDenied;
    case ENOMEM:
        return ERegistryResult::NotEnoughMemory;
    default:
        return otherwise;
    }
}

ERegistryResult MakeFolders(const std::string& folder, mode_t mode)
{
    std::string path;
    std::size_t start = 0;
    while (start < folder.size())
    {
        std::size_t end = folder.find('/', start + 1);
        if (end == std::string::npos)
        {
            end = folder.size();
        }
        path = folder.substr(0, end);
        start = end;
        if (path.empty() || path == "/")
        {
            continue;
        }
        if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        {
            return FromErrno(errno, ERegistryResult::CantWrite);
        }
    }
    return ERegistryResult::Success;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
        {
            close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Takes the hive's write lock, polling so that the wait has a bound.
ERegistryResult LockExclusive(int fd)
{
    auto deadline = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::microseconds(200);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            return FromErrno(errno, ERegistryResult::CantWrite);
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return ERegistryResult::Timeout;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
    return ERegistryResult::Success;
}

ERegistryResult ReadFile(const std::string& path, std::shared_ptr<const CRegistryHive>& contents)
{
    CFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
        {
            contents = EmptyHive();
            return ERegistryResult::Success;
        }
        return FromErrno(errno, ERegistryResult::CantRead);
    }
    struct stat st
    {
    };
    if (fstat(fd.Get(), &st) != 0)
    {
        return FromErrno(errno, ERegistryResult::CantRead);
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxHiveSize)
    {
        return ERegistryResult::BadDatabase;
    }
    SFileIdentity identity = IdentityOf(st);
    if (Cache().Find(path, identity, contents))
    {
        return ERegistryResult::Success;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size())
    {
        ssize_t got = read(fd.Get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got < 0)
        {
            return FromErrno(errno, ERegistryResult::CantRead);
        }
        if (got == 0)
        {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    auto hive = std::make_shared<CRegistryHive>();
    ERegistryResult result = CRegistryHive::Parse(text, *hive);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    Cache().Store(path, identity, hive);
    contents = std::move(hive);
    return ERegistryResult::Success;
}

ERegistryResult WriteFile(ERegistryHive hive, const std::string& folder, const std::string& path,
                          const std::shared_ptr<const CRegistryHive>& contents)
{
    std::string text = contents->Serialize();
    std::string temporary = path + ".XXXXXX";
    CFileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0)
    {
        return FromErrno(errno, ERegistryResult::CantWrite);
    }
    // Flushed before the rename, so that a crash leaves either the old or the
    // new hive, never a partial one.
    bool written = fchmod(fd.Get(), FileMode(hive)) == 0 && WriteAll(fd.Get(), text) && fsync(fd.Get()) == 0;
    int error = errno;
    if (close(fd.Release()) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written || rename(temporary.c_str(), path.c_str()) != 0)
    {
        if (written)
        {
            error = errno;
        }
        unlink(temporary.c_str());
        return FromErrno(error, ERegistryResult::CantWrite);
    }
    CFileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
    {
        fsync(dir.Get());
    }
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) == 0)
    {
        Cache().Store(path, IdentityOf(st), contents);
    }
    return ERegistryResult::Success;
}
} // namespace

std::string CRegistryStore::HiveFolder(ERegistryHive hive)
{
    if (IsMachine(hive))
    {
        std::string folder = FromEnvironment("ORVELLE_MACHINE_REGISTRY_DIR");
        return folder.empty() ? std::string("/var/lib/Varnholt/Orvelle/registry") : folder;
    }
    std::string folder = FromEnvironment("ORVELLE_REGISTRY_DIR");
    return folder.empty() ? UserConfigHome() + "/Varnholt/Orvelle/registry" : folder;
}

std::string CRegistryStore::HiveFile(ERegistryHive hive)
{
    const char* name = "user.reg";
    if (hive == ERegistryHive::LocalMachine)
    {
        name = "machine.reg";
    }
    else if (hive == ERegistryHive::ClassesRoot)
    {
        name = "classes.reg";
    }
    return HiveFolder(hive) + "/" + name;
}

ERegistryResult CRegistryStore::Read(ERegistryHive hive, std::shared_ptr<const CRegistryHive>& contents)
{
    try
    {
        return ReadFile(HiveFile(hive), contents);
    }
    catch (const std::bad_alloc&)
    {
        return ERegistryResult::NotEnoughMemory;
    }
}

ERegistryResult CRegistryStore::CheckWritable(ERegistryHive hive)
{
    if (IsMachine(hive) && FromEnvironment("ORVELLE_MACHINE_REGISTRY_READONLY") == "1")
    {
        return ERegistryResult::AccessDenied;
    }
    // The nearest existing folder decides whether the hive can be written.
    std::string folder = HiveFolder(hive);
    while (!folder.empty())
    {
        if (access(folder.c_str(), F_OK) == 0)
        {
            return access(folder.c_str(), W_OK | X_OK) == 0 ? ERegistryResult::Success
                                                            : ERegistryResult::AccessDenied;
        }
        std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
        {
            break;
        }
        folder.resize(slash == 0 ? 1 : slash);
        if (folder == "/")
        {
            return access("/", W_OK) == 0 ? ERegistryResult::Success : ERegistryResult::AccessDenied;
        }
    }
    return ERegistryResult::Success;
}

ERegistryResult CRegistryStore::Update(ERegistryHive hive, const FChange& change)
{
    try
    {
        ERegistryResult result = CheckWritable(hive);
        if (result != ERegistryResult::Success)
        {
            return result;
        }
        std::string folder = HiveFolder(hive);
        result = MakeFolders(folder, FolderMode(hive));
        if (result != ERegistryResult::Success)
        {
            return result;
        }
        std::string path = HiveFile(hive);
        CFileDescriptor lock(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, FileMode(hive)));
        if (lock.Get() < 0)
        {
            return FromErrno(errno, ERegistryResult::CantWrite);
        }
        result = LockExclusive(lock.Get());
        if (result != ERegistryResult::Success)
        {
            return result;
        }
        std::shared_ptr<const CRegistryHive> current;
        result = ReadFile(path, current);
        if (result != ERegistryResult::Success)
        {
            return result;
        }
        auto next = std::make_shared<CRegistryHive>(*current);
        bool changed = false;
        result = change(*next, changed);
        if (result != ERegistryResult::Success || !changed)
        {
            return result;
        }
        // The lock is released when `lock` closes, after the rename.
        return WriteFile(hive, folder, path, next);
    }
    catch (const std::bad_alloc&)
    {
        return ERegistryResult::NotEnoughMemory;
    }
}

#include "compat/registry/RegistryStore.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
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
constexpr const char* kGoodCopySuffix = ".good";
constexpr const char* kDamagedSuffix = ".damaged-";

// A parsed hive and the text it was read from. A damaged text that could not
// be moved aside maps to what was read in its place, its damage reported once.
struct SCacheEntry
{
    std::string text;
    std::shared_ptr<const CRegistryHive> contents;
    std::string damage;
};

// Parsed hives by file path, so that repeated reads (every CoCreateInstance
// reads the class hive) do not parse the file again while it is unchanged.
// The text decides, not the file's identity and times: where time stamps are
// coarse, a rewrite of the same size can keep all of those.
class CHiveCache
{
public:
    bool Find(const std::string& path, const std::string& text,
              std::shared_ptr<const CRegistryHive>& contents, std::string& damage)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(path);
        if (it == m_entries.end() || it->second.text != text)
        {
            return false;
        }
        contents = it->second.contents;
        damage = it->second.damage;
        return true;
    }

    void Store(const std::string& path, SCacheEntry entry)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries[path] = std::move(entry);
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

std::mutex& ReportLock()
{
    static std::mutex* lock = new std::mutex; // lives to the end of the process, by design
    return *lock;
}

CRegistryStore::FReport& ReportHandler()
{
    static CRegistryStore::FReport* handler = new CRegistryStore::FReport; // as above
    return *handler;
}

void Report(const std::string& message)
{
    CRegistryStore::FReport handler;
    {
        std::lock_guard<std::mutex> guard(ReportLock());
        handler = ReportHandler();
    }
    if (handler)
    {
        handler(message);
    }
    else
    {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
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
    explicit CFileDescriptor(int fd = -1) : m_fd(fd) {}
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor() { Reset(-1); }
    int Get() const { return m_fd; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd)
    {
        if (m_fd >= 0)
        {
            close(m_fd);
        }
        m_fd = fd;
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

// The hives whose write lock this thread holds. A second lock of the same
// hive on the same thread would wait for itself.
thread_local std::set<std::string> t_heldLocks;

// A hive's write lock, held until the object ends.
class CHiveLock
{
public:
    CHiveLock() = default;
    CHiveLock(const CHiveLock&) = delete;
    CHiveLock& operator=(const CHiveLock&) = delete;
    ~CHiveLock()
    {
        if (m_held)
        {
            t_heldLocks.erase(m_path);
        }
    }

    ERegistryResult Acquire(const std::string& path, mode_t mode)
    {
        if (t_heldLocks.count(path) > 0)
        {
            return ERegistryResult::PossibleDeadlock;
        }
        m_file.Reset(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode));
        if (m_file.Get() < 0)
        {
            return FromErrno(errno, ERegistryResult::CantWrite);
        }
        ERegistryResult result = LockExclusive(m_file.Get());
        if (result != ERegistryResult::Success)
        {
            return result;
        }
        t_heldLocks.insert(path);
        m_path = path;
        m_held = true;
        return ERegistryResult::Success;
    }

private:
    CFileDescriptor m_file;
    std::string m_path;
    bool m_held = false;
};

// What reading a hive file found.
struct SLoaded
{
    bool exists = false;
    std::string text;
    // Null while the text is damaged and nothing stands in for it yet.
    std::shared_ptr<const CRegistryHive> contents;
    // What is wrong with the file; empty when it is a hive.
    std::string damage;
    // The damage was met before: it has been reported and `contents` stands in.
    bool reported = false;
};

ERegistryResult ReadText(const std::string& path, SLoaded& loaded)
{
    CFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
        {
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
    if (!S_ISREG(st.st_mode))
    {
        return ERegistryResult::BadDatabase;
    }
    loaded.exists = true;
    if (st.st_size > kMaxHiveSize)
    {
        loaded.damage = "it is larger than 64 MiB";
        return ERegistryResult::Success;
    }
    loaded.text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < loaded.text.size())
    {
        ssize_t got = read(fd.Get(), loaded.text.data() + done, loaded.text.size() - done);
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
    loaded.text.resize(done);
    return ERegistryResult::Success;
}

// Reads and parses a hive file (a missing file is an empty hive). A damaged
// file is no failure here: it comes back with `damage` set.
ERegistryResult Load(const std::string& path, SLoaded& loaded)
{
    loaded = SLoaded();
    ERegistryResult result = ReadText(path, loaded);
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    if (!loaded.exists)
    {
        loaded.contents = EmptyHive();
        return ERegistryResult::Success;
    }
    if (!loaded.damage.empty())
    {
        return ERegistryResult::Success;
    }
    if (Cache().Find(path, loaded.text, loaded.contents, loaded.damage))
    {
        loaded.reported = !loaded.damage.empty();
        return ERegistryResult::Success;
    }
    auto hive = std::make_shared<CRegistryHive>();
    CRegistryHive::SParseProblem problem;
    if (CRegistryHive::Parse(loaded.text, *hive, problem) != ERegistryResult::Success)
    {
        loaded.damage =
            problem.line > 0 ? "line " + std::to_string(problem.line) + ": " + problem.what : problem.what;
        return ERegistryResult::Success;
    }
    Cache().Store(path, {loaded.text, hive, std::string()});
    loaded.contents = std::move(hive);
    return ERegistryResult::Success;
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

void SyncFolder(const std::string& folder)
{
    CFileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
    {
        fsync(dir.Get());
    }
}

// Replaces the file with the text through a flushed temporary file in the
// same folder, so that a crash leaves either the old or the new file, never a
// partial one.
ERegistryResult ReplaceFile(const std::string& path, const std::string& text, mode_t mode)
{
    std::string temporary = path + ".XXXXXX";
    CFileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0)
    {
        return FromErrno(errno, ERegistryResult::CantWrite);
    }
    bool written = fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), text) && fsync(fd.Get()) == 0;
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
    return ERegistryResult::Success;
}

// Saves the hive, then the same text as its last good copy.
ERegistryResult SaveFile(ERegistryHive hive, const std::string& path,
                         const std::shared_ptr<const CRegistryHive>& contents)
{
    std::string text = contents->Serialize();
    ERegistryResult result = ReplaceFile(path, text, FileMode(hive));
    if (result != ERegistryResult::Success)
    {
        return result;
    }
    Cache().Store(path, {text, contents, std::string()});
    const std::string good = path + kGoodCopySuffix;
    result = ReplaceFile(good, text, FileMode(hive));
    SyncFolder(FolderOf(path));
    if (result != ERegistryResult::Success)
    {
        // The save itself stands; only a later repair would go back further.
        Report("registry: " + path + " was saved, but its last good copy " + good +
               " could not be refreshed (" + RegistryResultText(result) + ")");
    }
    return ERegistryResult::Success;
}

std::string UtcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}

// Keeps the damaged file under a new name beside the hive. A hard link keeps
// the hive in place for readers until the repaired file replaces it.
ERegistryResult MoveAside(const std::string& path, std::string& aside)
{
    const std::string base = path + kDamagedSuffix + UtcStamp();
    for (int n = 0; n < 1000; ++n)
    {
        const std::string candidate = n == 0 ? base : base + "-" + std::to_string(n);
        if (link(path.c_str(), candidate.c_str()) == 0)
        {
            aside = candidate;
            return ERegistryResult::Success;
        }
        if (errno == EEXIST)
        {
            continue;
        }
        // No hard links here: rename it, which leaves no hive until the repair.
        struct stat st
        {
        };
        if (lstat(candidate.c_str(), &st) == 0)
        {
            continue;
        }
        if (rename(path.c_str(), candidate.c_str()) != 0)
        {
            return FromErrno(errno, ERegistryResult::CantWrite);
        }
        aside = candidate;
        return ERegistryResult::Success;
    }
    return ERegistryResult::CantWrite;
}

// Deals with a damaged hive file so that one bad line never makes the hive
// unusable: the file goes aside, the last good copy (or an empty hive when
// there is none) takes its place, and the damage is reported. On return
// `loaded.contents` holds what to go on with. Where the file may not be
// changed, or its write lock is out of reach, the last good copy is read in
// its place; a caller that holds the lock to change the hive gets the failure
// instead, so that the damaged file is never saved over.
ERegistryResult Recover(ERegistryHive hive, const std::string& path, bool lockHeld, SLoaded& loaded)
{
    CHiveLock lock;
    ERegistryResult failure = ERegistryResult::Success;
    if (!lockHeld)
    {
        failure = CRegistryStore::CheckWritable(hive);
        if (failure == ERegistryResult::Success)
        {
            failure = lock.Acquire(path, FileMode(hive));
        }
        if (failure == ERegistryResult::Success)
        {
            // Another program may have dealt with it meanwhile.
            ERegistryResult result = Load(path, loaded);
            if (result != ERegistryResult::Success || loaded.damage.empty() || loaded.reported)
            {
                return result;
            }
        }
    }

    const std::string goodPath = path + kGoodCopySuffix;
    SLoaded good;
    std::string replacement = "the last good copy " + goodPath;
    if (Load(goodPath, good) != ERegistryResult::Success || !good.damage.empty())
    {
        good = SLoaded();
        good.contents = EmptyHive();
        replacement = "an empty hive (its last good copy " + goodPath + " cannot be read either)";
    }
    else if (!good.exists)
    {
        replacement = "an empty hive";
    }

    std::string message = "registry: the hive file " + path + " is damaged (" + loaded.damage + ")";
    if (failure == ERegistryResult::Success)
    {
        std::string aside;
        failure = MoveAside(path, aside);
        if (failure == ERegistryResult::Success)
        {
            if (good.exists)
            {
                failure = SaveFile(hive, path, good.contents);
            }
            else if (unlink(path.c_str()) != 0 && errno != ENOENT)
            {
                failure = FromErrno(errno, ERegistryResult::CantWrite);
            }
            SyncFolder(FolderOf(path));
            message += failure == ERegistryResult::Success
                           ? "; moved it to " + aside + " and went on with " + replacement
                           : "; kept a copy as " + aside;
        }
    }
    if (failure != ERegistryResult::Success)
    {
        message += "; it stays as it is for now (" + std::string(RegistryResultText(failure)) + ")";
        if (lockHeld)
        {
            Report(message);
            return failure;
        }
        message += " and " + replacement + " is read in its place";
        if (!loaded.text.empty())
        {
            // Read in its place until the file changes, without reporting it again.
            Cache().Store(path, {loaded.text, good.contents, loaded.damage});
        }
    }
    Report(message);
    loaded.contents = good.contents;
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
        const std::string path = HiveFile(hive);
        SLoaded loaded;
        ERegistryResult result = Load(path, loaded);
        if (result == ERegistryResult::Success && !loaded.damage.empty() && !loaded.reported)
        {
            result = Recover(hive, path, false, loaded);
        }
        if (result == ERegistryResult::Success)
        {
            contents = std::move(loaded.contents);
        }
        return result;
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
        result = MakeFolders(HiveFolder(hive), FolderMode(hive));
        if (result != ERegistryResult::Success)
        {
            return result;
        }
        const std::string path = HiveFile(hive);
        CHiveLock lock;
        result = lock.Acquire(path, FileMode(hive));
        if (result != ERegistryResult::Success)
        {
            return result;
        }
        SLoaded current;
        result = Load(path, current);
        if (result == ERegistryResult::Success && !current.damage.empty())
        {
            result = Recover(hive, path, true, current);
        }
        if (result != ERegistryResult::Success)
        {
            return result;
        }
        auto next = std::make_shared<CRegistryHive>(*current.contents);
        bool changed = false;
        result = change(*next, changed);
        if (result != ERegistryResult::Success || !changed)
        {
            return result;
        }
        // The lock is released when `lock` ends, after the rename.
        return SaveFile(hive, path, next);
    }
    catch (const std::bad_alloc&)
    {
        return ERegistryResult::NotEnoughMemory;
    }
}

CRegistryStore::FReport CRegistryStore::SetReportHandler(FReport handler)
{
    std::lock_guard<std::mutex> guard(ReportLock());
    std::swap(handler, ReportHandler());
    return handler;
}

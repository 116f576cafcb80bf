#include "components/vxmodel/CWorkingFiles.h"

#include "compat/Utf.h"
#include "compat/cfb/CfbFileIo.h"
#include "shared/platform/FileDescriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
std::atomic<int> g_counter{0};

constexpr char16_t kWorkingMark[] = u"~";
constexpr char16_t kSaveMark[] = u"~save";
constexpr char16_t kBackupMark[] = u"_bak";

HRESULT LastError(HRESULT fallback)
{
    return CCfbFileIo::ResultOf(errno, fallback);
}

HRESULT FormName(const std::u16string& modelFile, const char16_t* mark, std::u16string& name)
{
    const int number = ++g_counter;
    std::u16string formed = modelFile + mark + CUtf::ToUtf16(std::to_string(number));
    if (formed.size() > CWorkingFiles::kMaxName)
    {
        return STG_E_INVALIDNAME;
    }
    name = std::move(formed);
    return S_OK;
}

HRESULT CopyAll(int from, int to)
{
    // The kernel copies without a trip through this process where the file system lets it.
    for (;;)
    {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1u << 30, 0);
        if (copied == 0)
        {
            return S_OK;
        }
        if (copied < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            {
                return LastError(STG_E_WRITEFAULT);
            }
            break;
        }
    }
    std::vector<char> buffer(1 << 20);
    for (;;)
    {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return LastError(STG_E_READFAULT);
        }
        if (got == 0)
        {
            return S_OK;
        }
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                return LastError(STG_E_WRITEFAULT);
            }
            done += put;
        }
    }
}

HRESULT SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    CFileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0 || ::fsync(fd.Get()) != 0)
    {
        return LastError(STG_E_WRITEFAULT);
    }
    return S_OK;
}

// The files someone holds under a flock lock, by device and inode, as the kernel lists them; a file a
// model of this process holds is among them too. Reading the list, unlike taking the lock to test it,
// never makes a model that opens its file at that moment fail.
bool ReadHeldFiles(std::set<std::pair<dev_t, ino_t>>& held)
{
    std::ifstream locks("/proc/locks");
    if (!locks)
    {
        return false;
    }
    for (std::string line; std::getline(locks, line);)
    {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, id;
        fields >> number >> kind;
        if (kind == "->")
        {
            continue;
        }
        fields >> mode >> access >> pid >> id;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (kind == "FLOCK" && std::sscanf(id.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3)
        {
            held.insert({makedev(major, minor), static_cast<ino_t>(inode)});
        }
    }
    return true;
}

// Without the kernel's list: the lock is free when this process can take it.
bool LockIsTaken(const std::string& path)
{
    CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
    {
        return true;
    }
    ::flock(fd.Get(), LOCK_UN);
    return false;
}

bool AllDigits(std::u16string_view text)
{
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

std::string CWorkingFiles::PathOf(const std::u16string& name)
{
    std::string path = CUtf::ToUtf8(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

HRESULT CWorkingFiles::NextName(const std::u16string& modelFile, bool backup, std::u16string& name)
{
    return FormName(modelFile, backup ? kBackupMark : kWorkingMark, name);
}

HRESULT CWorkingFiles::CreateFree(const std::u16string& modelFile, EKind kind, std::u16string& name)
{
    HRESULT hr = STG_E_FILEALREADYEXISTS;
    for (int candidate = 0; candidate < kCandidates; ++candidate)
    {
        std::u16string formed;
        hr = FormName(modelFile, kind == EKind::Save ? kSaveMark : kWorkingMark, formed);
        if (FAILED(hr))
        {
            return hr;
        }
        CFileDescriptor fd(::open(PathOf(formed).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() >= 0)
        {
            name = std::move(formed);
            return S_OK;
        }
        if (errno == ENOENT)
        {
            return STG_E_PATHNOTFOUND;
        }
        if (errno != EEXIST)
        {
            return LastError(STG_E_ACCESSDENIED);
        }
        hr = STG_E_FILEALREADYEXISTS;
    }
    return hr;
}

HRESULT CWorkingFiles::CopyToFree(const std::u16string& modelFile, std::u16string& name)
{
    std::u16string formed;
    HRESULT hr = CreateFree(modelFile, EKind::Working, formed);
    if (FAILED(hr))
    {
        return hr;
    }
    CFileDescriptor from(::open(PathOf(modelFile).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info
    {
    };
    if (from.Get() < 0)
    {
        hr = LastError(STG_E_FILENOTFOUND);
    }
    else if (::fstat(from.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        hr = STG_E_ACCESSDENIED;
    }
    else
    {
        CFileDescriptor to(::open(PathOf(formed).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        hr = to.Get() < 0 ? LastError(STG_E_ACCESSDENIED) : CopyAll(from.Get(), to.Get());
        if (SUCCEEDED(hr) && !to.Close())
        {
            hr = LastError(STG_E_WRITEFAULT);
        }
    }
    if (FAILED(hr))
    {
        Remove(formed);
        return hr;
    }
    name = std::move(formed);
    return S_OK;
}

HRESULT CWorkingFiles::Replace(const std::u16string& from, const std::u16string& to)
{
    const std::string source = PathOf(from);
    const std::string target = PathOf(to);
    {
        CFileDescriptor fd(::open(source.c_str(), O_RDWR | O_CLOEXEC));
        if (fd.Get() < 0)
        {
            return LastError(STG_E_FILENOTFOUND);
        }
        struct stat info
        {
        };
        if (::stat(target.c_str(), &info) == 0)
        {
            // The replaced file's readers keep their access; failing to copy it is not worth a save.
            (void)::fchmod(fd.Get(), info.st_mode & 07777);
        }
        if (::fsync(fd.Get()) != 0 || !fd.Close())
        {
            return LastError(STG_E_WRITEFAULT);
        }
    }
    if (::rename(source.c_str(), target.c_str()) != 0)
    {
        return LastError(STG_E_ACCESSDENIED);
    }
    return SyncFolderOf(target);
}

void CWorkingFiles::Remove(const std::u16string& name)
{
    ::unlink(PathOf(name).c_str());
}

std::u16string CWorkingFiles::ResolveLinks(const std::u16string& name)
{
    // A link may name a file that does not exist yet; a loop of links is left as it is (the save
    // then fails on it).
    std::filesystem::path path = PathOf(name);
    std::error_code error;
    for (int hop = 0; hop < 40 && std::filesystem::is_symlink(path, error); ++hop)
    {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
        {
            return name;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return CUtf::ToUtf16(path.string());
}

std::vector<CWorkingFiles::SLeftover> CWorkingFiles::FindLeftovers(const std::u16string& modelFile)
{
    std::vector<SLeftover> found;
    const std::string model = PathOf(modelFile);
    const std::size_t slash = model.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : model.substr(0, slash);
    const std::u16string base = CUtf::ToUtf16(slash == std::string::npos ? model : model.substr(slash + 1));
    const std::u16string prefix = modelFile.substr(0, modelFile.size() - base.size());
    struct stat modelInfo
    {
    };
    const bool modelExists = ::stat(model.c_str(), &modelInfo) == 0;

    std::set<std::pair<dev_t, ino_t>> held;
    const bool listed = ReadHeldFiles(held);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
    {
        return found;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        const std::u16string entryName = CUtf::ToUtf16(entry->d_name);
        if (entryName.size() <= base.size() || entryName.compare(0, base.size(), base) != 0)
        {
            continue;
        }
        const std::u16string_view rest = std::u16string_view(entryName).substr(base.size());
        SLeftover leftover;
        if (rest.starts_with(kSaveMark) && AllDigits(rest.substr(std::size(kSaveMark) - 1)))
        {
            leftover.kind = EKind::Save;
        }
        else if (!(rest.starts_with(kWorkingMark) && AllDigits(rest.substr(std::size(kWorkingMark) - 1))))
        {
            continue;
        }
        const std::string path =
            (folder == "." && slash == std::string::npos ? "" : folder + "/") + std::string(entry->d_name);
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            (listed ? held.count({info.st_dev, info.st_ino}) != 0 : LockIsTaken(path)))
        {
            continue;
        }
        leftover.name = prefix + entryName;
        leftover.stale = modelExists && (info.st_mtim.tv_sec < modelInfo.st_mtim.tv_sec ||
                                         (info.st_mtim.tv_sec == modelInfo.st_mtim.tv_sec &&
                                          info.st_mtim.tv_nsec < modelInfo.st_mtim.tv_nsec));
        found.push_back(std::move(leftover));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const SLeftover& a, const SLeftover& b) { return a.name < b.name; });
    return found;
}

std::vector<std::u16string> CWorkingFiles::RemoveLeftovers(const std::u16string& modelFile, bool all)
{
    std::vector<std::u16string> removed;
    for (const SLeftover& leftover : FindLeftovers(modelFile))
    {
        if (all || leftover.stale)
        {
            Remove(leftover.name);
            removed.push_back(leftover.name);
        }
    }
    return removed;
}

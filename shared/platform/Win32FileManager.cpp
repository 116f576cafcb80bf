#include "shared/platform/Win32FileManager.h"

#include "shared/platform/NativePath.h"
#include "shared/platform/ReplacementFile.h"
#include "shared/platform/Win32File.h"
#include "shared/platform/Win32FileInfo.h"
#include "shared/system/IText.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kFile = "Win32FileManager";
constexpr const char* kWebPrefix = "http://";
constexpr std::size_t kWebPrefixLength = 7;

const char* Safe(const char* text)
{
    return text ? text : "";
}

std::string WithoutTrailingSeparator(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    return path;
}

bool StatPath(const std::string& path, struct stat& info)
{
    return !path.empty() && !NativePath::HasDrivePrefix(path) && ::stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat info = {};
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat infoA = {};
    struct stat infoB = {};
    return StatPath(a, infoA) && StatPath(b, infoB) && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' any run of characters, '?' any one character; letters match in either case, as file searches
// have always matched names.
bool MatchesWildcard(const char* pattern, const char* name)
{
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            starPattern = ++pattern;
            starName = name;
        }
        else if (*pattern == '?' || (*pattern && FoldAscii(*pattern) == FoldAscii(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (starPattern)
        {
            pattern = starPattern;
            name = ++starName;
        }
        else
        {
            return false;
        }
    }
    while (*pattern == '*')
    {
        ++pattern;
    }
    return *pattern == '\0';
}

bool HasWildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

struct SDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entries of a folder matching a pattern, in byte order. A pattern without wildcards names one
// entry: the exact name, else one differing only in case.
std::vector<std::string> MatchEntries(const std::string& folder, std::string pattern)
{
    std::vector<std::string> names;
    if (!HasWildcard(pattern))
    {
        const std::string match = NativePath::FindEntryNoCase(folder, pattern);
        if (!match.empty())
        {
            names.push_back(match);
        }
        return names;
    }
    if (pattern == "*.*")
    {
        // Every name, with or without an extension, as the searches of stored patterns expect.
        pattern = "*";
    }
    std::unique_ptr<DIR, SDirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
    {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get()))
    {
        if (MatchesWildcard(pattern.c_str(), entry->d_name))
        {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Renames without ever replacing an existing target; returns 0 or the errno value.
int RenameNoReplace(const std::string& source, const std::string& target)
{
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    {
        return 0;
    }
    if (errno != EINVAL)
    {
        return errno;
    }
    // The file system cannot refuse a target by itself.
    if (::access(target.c_str(), F_OK) == 0)
    {
        return EEXIST;
    }
    return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// The path a new name is given at: the parts that exist in another case are found, and a target
// that is the source itself in another case keeps the case asked for.
std::string TargetPath(const char* target, const std::string& source)
{
    const std::string resolved = NativePath::ResolveCase(target);
    const std::string literal = NativePath::Normalize(target);
    if (resolved != literal && SameFile(resolved, source))
    {
        std::string folder;
        std::string name;
        std::string resolvedFolder;
        std::string resolvedName;
        NativePath::SplitLast(literal, folder, name);
        NativePath::SplitLast(resolved, resolvedFolder, resolvedName);
        return (resolvedFolder.empty() ? std::string()
                                       : (resolvedFolder == "/" ? resolvedFolder : resolvedFolder + "/")) +
               name;
    }
    return resolved;
}

// Copies a regular file through a replacement beside the target; returns 0 or the errno value.
int CopyThroughReplacement(const std::string& source, const std::string& target, bool replaceExisting)
{
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
    {
        return errno;
    }
    struct SCloser
    {
        int descriptor;
        ~SCloser() { ::close(descriptor); }
    } closeInput{input};
    struct stat info = {};
    if (::fstat(input, &info) != 0)
    {
        return errno;
    }
    if (!S_ISREG(info.st_mode))
    {
        return EISDIR;
    }
    CReplacementFile replacement(target);
    if (const int error = replacement.Create())
    {
        return error;
    }
    const int output = replacement.GetDescriptor();
    ::fchmod(output, info.st_mode & 07777);
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        if (got == 0)
        {
            break;
        }
        ssize_t written = 0;
        while (written < got)
        {
            const ssize_t result = ::write(output, buffer + written, static_cast<std::size_t>(got - written));
            if (result < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                return errno;
            }
            if (result == 0)
            {
                return ENOSPC;
            }
            written += result;
        }
    }
    // A copy keeps the time its source was last written.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(output, times);
    return replacement.Commit(replaceExisting);
}

std::string LastSegmentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsAbsoluteSegment(const std::string& first)
{
    return first.empty() || first.rfind("//", 0) == 0 || (first.size() == 2 && first[1] == ':');
}

// The archive type named after the last ':' of a path (0 for none), and where that ':' stands.
std::int32_t ArchiveTypeOf(const std::string& path, std::size_t& colon)
{
    colon = path.find_last_of(':');
    if (colon == std::string::npos)
    {
        return 0;
    }
    const std::string after = path.substr(colon + 1);
    if (after.rfind("zip", 0) == 0)
    {
        return CWin32FileManager::kArchiveZip;
    }
    if (after.rfind("tar", 0) == 0)
    {
        return CWin32FileManager::kArchiveTar;
    }
    return 0;
}
} // namespace

CWin32FileManager::CWin32FileManager()
{
    try
    {
        m_downloaders = new CRefPtrIntIndex<IFileDownloader>();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__, "Tried to create a windows file manager  in method CWin32FileManager()"));
    }
}

CWin32FileManager::~CWin32FileManager() = default;

CRefPtr<IPlatformFile> CWin32FileManager::OpenFile(const char* path, std::int32_t accessType,
                                                   std::int32_t mode)
{
    try
    {
        CRefPtr<CWin32File> file = new CWin32File();
        file->OpenFile(path, accessType, mode);
        return file;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Tried to open a file named \"%s\" in method CWin32FileManager::OpenFile()",
                       Safe(path))
                .c_str());
    }
}

void CWin32FileManager::MakeDirectory(const char* path)
{
    const std::string normalized = NativePath::Normalize(path);
    int error = ENOENT;
    if (!NativePath::HasDrivePrefix(normalized))
    {
        const std::string resolved = NativePath::ResolveCase(path);
        if (::mkdir(resolved.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(resolved)))
        {
            return;
        }
        error = errno;
    }
    throw NewError<CWin32FileManagerError>(nullptr, kFile, __LINE__,
                                           "SDK call to create directory \"%s\" failed. Error: %u",
                                           Safe(path), static_cast<unsigned>(error));
}

bool CWin32FileManager::CreateDirectory(const char* path, bool createParents)
{
    try
    {
        if (!path || !*path)
        {
            return false;
        }
        const std::string copy = WithoutTrailingSeparator(NativePath::Normalize(path));
        const std::string resolved = NativePath::ResolveCase(copy.c_str());
        struct stat info = {};
        if (StatPath(resolved, info))
        {
            // A file in the way is no folder.
            return S_ISDIR(info.st_mode);
        }
        const std::size_t slash = copy.find_last_of('/');
        if (slash == std::string::npos)
        {
            return false;
        }
        const std::string parent = slash == 0 ? std::string("/") : copy.substr(0, slash);
        const bool parentIsDrive = parent.size() == 2 && NativePath::HasDrivePrefix(parent);
        // A parent that exists as a file is tried as well, so that the system says why it fails.
        struct stat parentInfo = {};
        if (StatPath(NativePath::ResolveCase(parent.c_str()), parentInfo) || parentIsDrive ||
            (createParents && CreateDirectory(parent.c_str(), true)))
        {
            MakeDirectory(path);
            return true;
        }
        return false;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Attempted to create directory \"%s\" with parent directory creation %s", Safe(path),
                       createParents ? "enabled" : "disabled")
                .c_str());
    }
}

bool CWin32FileManager::DeleteDirectory(const char* path)
{
    try
    {
        const std::string resolved = WithoutTrailingSeparator(NativePath::ResolveCase(path));
        if (resolved.empty() || NativePath::HasDrivePrefix(resolved))
        {
            return false;
        }
        return ::rmdir(resolved.c_str()) == 0;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__, FormatText("Attempted to delete directory \"%s\"", Safe(path)).c_str());
    }
}

bool CWin32FileManager::DoesFileExist(const char* path)
{
    try
    {
        const std::string normalized = WithoutTrailingSeparator(NativePath::Normalize(path));
        // A drive letter names nothing on this system.
        if (normalized.empty() || NativePath::HasDrivePrefix(normalized))
        {
            return false;
        }
        std::string folder;
        std::string name;
        NativePath::SplitLast(normalized, folder, name);
        if (HasWildcard(name))
        {
            return !MatchEntries(NativePath::ResolveCase(folder.c_str()), name).empty();
        }
        struct stat info = {};
        return StatPath(NativePath::ResolveCase(normalized.c_str()), info);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            "Tried to check if a file exists in the file manager in method DoesFileExist()"));
        return false;
    }
}

bool CWin32FileManager::IsDirectoryWritable(const char* directory)
{
    try
    {
        if (!CreateDirectory(directory, true))
        {
            return false;
        }
        // Only a file of our own is created and removed: the folder's permissions stay as they are.
        const std::string folder = WithoutTrailingSeparator(NativePath::ResolveCase(directory));
        const std::string check = (folder == "/" ? folder : folder + "/") + kWritableCheckFile;
        const int descriptor = ::open(check.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor < 0)
        {
            return false;
        }
        const std::string content = check + " \n";
        bool written = true;
        std::size_t done = 0;
        while (written && done < content.size())
        {
            const ssize_t result = ::write(descriptor, content.data() + done, content.size() - done);
            if (result < 0 && errno == EINTR)
            {
                continue;
            }
            written = result > 0;
            done += written ? static_cast<std::size_t>(result) : 0;
        }
        const bool closed = ::close(descriptor) == 0;
        ::unlink(check.c_str());
        return written && closed;
    }
    catch (...)
    {
        DiscardCurrentError();
        return false;
    }
}

CRefPtr<IPlatformFileInfo> CWin32FileManager::FindFirst(const char* wildcardPath)
{
    try
    {
        const std::string normalized = NativePath::Normalize(wildcardPath);
        if (normalized.empty() || NativePath::HasDrivePrefix(normalized))
        {
            return nullptr;
        }
        std::string folder;
        std::string pattern;
        NativePath::SplitLast(normalized, folder, pattern);
        if (pattern.empty())
        {
            return nullptr;
        }
        const std::string resolvedFolder = NativePath::ResolveCase(folder.c_str());
        std::vector<std::string> names = MatchEntries(resolvedFolder, pattern);
        if (names.empty())
        {
            return nullptr;
        }
        return CRefPtr<IPlatformFileInfo>(
            new CWin32FileInfo(resolvedFolder, std::move(names), std::string()));
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Attempted to find the first file for wildcard \"%s\" on a Win32 system",
                       Safe(wildcardPath))
                .c_str());
    }
}

CRefPtr<IPlatformFileInfo> CWin32FileManager::FindFirstInDirectory(const char* directory,
                                                                   const char* wildcard, bool keepDirectory)
{
    try
    {
        std::string folder = NativePath::Normalize(directory);
        std::string pattern = NativePath::Normalize(wildcard);
        // The directory is meant as a folder even when its closing separator was left off.
        if (!folder.empty() && folder.back() != '/')
        {
            folder += '/';
        }
        // The wildcard may lead into sub-folders; they belong to the folder searched and to the
        // full paths of the matches.
        const std::size_t slash = pattern.find_last_of('/');
        if (slash != std::string::npos)
        {
            folder += pattern.substr(0, slash + 1);
            pattern.erase(0, slash + 1);
        }
        if (pattern.empty() || NativePath::HasDrivePrefix(folder))
        {
            return nullptr;
        }
        const std::string resolvedFolder = NativePath::ResolveCase(folder.c_str());
        std::vector<std::string> names = MatchEntries(WithoutTrailingSeparator(resolvedFolder), pattern);
        if (names.empty())
        {
            return nullptr;
        }
        return CRefPtr<IPlatformFileInfo>(new CWin32FileInfo(WithoutTrailingSeparator(resolvedFolder),
                                                             std::move(names),
                                                             keepDirectory ? resolvedFolder : std::string()));
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Unable to get the \"%s\" file(s) from %s.", Safe(wildcard), Safe(directory)).c_str());
    }
}

bool CWin32FileManager::FindNext(IPlatformFileInfo* info)
{
    try
    {
        auto* search = dynamic_cast<CWin32FileInfo*>(info);
        VALIDATE_POINTER_VX_v2(search, 1);
        return search->MoveNext();
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(kFile, __LINE__,
                                                       "Attempted to find the next file for a Win32 system");
    }
}

std::int32_t CWin32FileManager::GetPathStatus(const char* path)
{
    try
    {
        if (!path || !*path || !DoesFileExist(path))
        {
            return -1;
        }
        const std::string resolved = WithoutTrailingSeparator(NativePath::ResolveCase(path));
        return IsFolder(resolved) ? 0 : 1;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Attempted to get path status of win32 path \"%s\"", Safe(path)).c_str());
    }
}

bool CWin32FileManager::GetExecutablePath(IText& directory, IText& fileName)
{
    try
    {
        char buffer[PATH_MAX] = {};
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
        if (length < 0)
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Failed to get executable path with error code %d.", errno);
        }
        if (static_cast<std::size_t>(length) >= sizeof buffer)
        {
            throw NewError<CError>(
                nullptr, kFile, __LINE__,
                "Not enough space to retrieve the executable path.  Was larger than %d characters.",
                static_cast<int>(sizeof buffer));
        }
        buffer[length] = '\0';
        if (!ExtractFilePath(buffer, directory))
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Couldn't extract path from executable full path.");
        }
        if (!ExtractFileName(buffer, fileName))
        {
            throw NewError<CError>(nullptr, kFile, __LINE__,
                                   "Couldn't extract filename from executable full path.");
        }
        return true;
    }
    catch (...)
    {
        CError::HandleAndDelete(WrapCurrentError<CError>(kFile, __LINE__,
                                                         "Failed to lookup path for current executable.",
                                                         EComText::AppendAfterTwoBlanks, EUnknownText::Short),
                                eSeveritySilent, "File.Directories");
        return false;
    }
}

bool CWin32FileManager::CopyFile(const char* source, const char* target, bool overwrite)
{
    try
    {
        const std::string from = NativePath::ResolveCase(source);
        const std::string to = NativePath::ResolveCase(target);
        if (from.empty() || to.empty() || NativePath::HasDrivePrefix(from) || NativePath::HasDrivePrefix(to))
        {
            return false;
        }
        if (SameFile(from, to) ||
            (overwrite && ::access(to.c_str(), F_OK) == 0 && ::access(to.c_str(), W_OK) != 0))
        {
            // Neither a file onto itself nor onto a write-protected file.
            return false;
        }
        return CopyThroughReplacement(from, to, overwrite) == 0;
    }
    catch (...)
    {
        DiscardCurrentError();
        return false;
    }
}

bool CWin32FileManager::MoveFile(const char* source, const char* target, bool writeThrough)
{
    try
    {
        const std::string from = NativePath::ResolveCase(source);
        if (from.empty() || NativePath::HasDrivePrefix(from) || !target ||
            NativePath::HasDrivePrefix(NativePath::Normalize(target)))
        {
            return false;
        }
        const std::string to = TargetPath(target, from);
        int error = RenameNoReplace(from, to);
        if (error == EXDEV)
        {
            // Another file system: copy (never replacing), then remove the source.
            error = CopyThroughReplacement(from, to, false);
            if (error == 0 && ::unlink(from.c_str()) != 0)
            {
                error = errno;
            }
        }
        if (error != 0)
        {
            return false;
        }
        if (writeThrough)
        {
            CReplacementFile::SyncFolderOf(to);
            CReplacementFile::SyncFolderOf(from);
        }
        return true;
    }
    catch (...)
    {
        DiscardCurrentError();
        return false;
    }
}

bool CWin32FileManager::DeleteFile(const char* path)
{
    try
    {
        const std::string resolved = NativePath::ResolveCase(path);
        if (resolved.empty() || NativePath::HasDrivePrefix(resolved))
        {
            return false;
        }
        return ::unlink(resolved.c_str()) == 0;
    }
    catch (...)
    {
        DiscardCurrentError();
        return false;
    }
}

bool CWin32FileManager::RenameFile(const char* oldName, const char* newName)
{
    try
    {
        const std::string from = NativePath::ResolveCase(oldName);
        if (from.empty() || NativePath::HasDrivePrefix(from) || !newName || !*newName ||
            NativePath::HasDrivePrefix(NativePath::Normalize(newName)))
        {
            return false;
        }
        return RenameNoReplace(from, TargetPath(newName, from)) == 0;
    }
    catch (...)
    {
        DiscardCurrentError();
        return false;
    }
}

std::int32_t CWin32FileManager::DownloadFile(const char* source, const char* target)
{
    try
    {
        CRefPtr<IFileDownloader> downloader;
        {
            std::lock_guard<std::mutex> guard(m_downloadersGuard);
            VALIDATE_POINTER_VX_v2(m_downloaders.Get(), 1);
            downloader = m_downloaders->Get(1);
        }
        VALIDATE_POINTER_VX_v2(downloader.Get(), 1);
        return downloader->Download(source, target);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText(
                "Tried to download file from \"%s\" to \"%s\" in method CWin32FileManager::DownloadFile()",
                Safe(source), Safe(target))
                .c_str());
    }
}

void CWin32FileManager::RegisterFileDownloader(IFileDownloader* downloader, std::int32_t type)
{
    try
    {
        VALIDATE_POINTER_VX_v2(downloader, 1);
        CRefPtr<IFileDownloader> held = CRefPtr<IFileDownloader>::FromBorrowed(downloader);
        std::lock_guard<std::mutex> guard(m_downloadersGuard);
        VALIDATE_POINTER_VX_v2(m_downloaders.Get(), 1);
        m_downloaders->Put(type, held);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(kFile, __LINE__,
                                                       "Tried to register a new type of file downloaderin "
                                                       "method CWin32FileManager::RegisterFileDownloader()");
    }
}

bool CWin32FileManager::ExtractFileExt(const char* path, IText& out)
{
    try
    {
        out.Empty();
        // Only the file name's own dot counts, never one in a folder name.
        const std::string name = LastSegmentOf(NativePath::Normalize(path));
        const std::size_t dot = name.find_last_of('.');
        if (dot == std::string::npos)
        {
            return false;
        }
        const std::string extension = name.substr(dot + 1);
        out.SetText(extension.c_str());
        return !extension.empty();
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__, "Tried to pull off the file extension in method ExtractFileExt()");
    }
}

bool CWin32FileManager::ExtractFileName(const char* path, IText& out)
{
    try
    {
        out.Empty();
        if (!path)
        {
            return false;
        }
        const std::string normalized = NativePath::Normalize(path);
        const std::string name = LastSegmentOf(normalized);
        out.SetText(name.c_str());
        return normalized.find('/') == std::string::npos || !name.empty();
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__, "Tried to pull off the filename in method ExtractFileName()");
    }
}

bool CWin32FileManager::ExtractFileNameNoExt(const char* path, IText& out)
{
    try
    {
        out.Empty();
        const std::string name = LastSegmentOf(NativePath::Normalize(path));
        const std::size_t dot = name.find_last_of('.');
        if (dot == std::string::npos || dot == 0)
        {
            return false;
        }
        out.SetText(name.substr(0, dot).c_str());
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            "Tried to pull out the filename with no extension in method ExtractFileNameNoExt()");
    }
}

bool CWin32FileManager::ExtractFilePath(const char* path, IText& out)
{
    try
    {
        out.Empty();
        const std::string normalized = NativePath::Normalize(path);
        const std::size_t slash = normalized.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
        {
            return false;
        }
        out.SetText(normalized.substr(0, slash).c_str());
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__, "Tried to pull off the file path in method ExtractFilePath()");
    }
}

std::vector<std::string> CWin32FileManager::SegmentPath(const char* path)
{
    try
    {
        std::vector<std::string> segments;
        const std::string normalized = NativePath::Normalize(path);
        if (normalized.empty())
        {
            return segments;
        }
        std::size_t start = 0;
        if (normalized.rfind("//", 0) == 0)
        {
            const std::size_t serverEnd = normalized.find('/', 2);
            if (serverEnd == std::string::npos)
            {
                segments.push_back(normalized);
                return segments;
            }
            segments.push_back(normalized.substr(0, serverEnd));
            start = serverEnd + 1;
        }
        else if (normalized[0] == '/')
        {
            // The root of this system's paths.
            segments.emplace_back();
            start = 1;
        }
        while (start < normalized.size())
        {
            std::size_t end = normalized.find('/', start);
            if (end == std::string::npos)
            {
                end = normalized.size();
            }
            if (end > start)
            {
                segments.push_back(normalized.substr(start, end - start));
            }
            start = end + 1;
        }
        return segments;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText(
                "Tried to break a path \"%s\" into segments in method CWin32FileManager::SegmentPath()",
                Safe(path))
                .c_str());
    }
}

void CWin32FileManager::JoinPath(const std::vector<std::string>& segments, IText& out, char separator)
{
    try
    {
        out.Empty();
        if (segments.size() == 1 && segments[0].empty())
        {
            const char root[2] = {separator, '\0'};
            out.SetText(root);
            return;
        }
        std::string joined;
        for (std::size_t i = 0; i < segments.size(); ++i)
        {
            if (i > 0)
            {
                joined += separator;
            }
            joined += segments[i];
        }
        out.SetText(joined.c_str());
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__, "Tried to join path segments together in method CWin32FileManager::JoinPath()");
    }
}

bool CWin32FileManager::IsPathRelative(const char* path)
{
    try
    {
        if (!path)
        {
            return true;
        }
        const std::vector<std::string> segments = SegmentPath(path);
        if (segments.empty())
        {
            throw NewError<CWin32FileManagerError>(nullptr, kFile, __LINE__,
                                                   "Zero segments returned from non-empty string.");
        }
        return !IsAbsoluteSegment(segments[0]);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText(
                "Tried to check if the path \"%s\" is relative in method CWin32FileManager::IsPathRelative()",
                Safe(path))
                .c_str());
    }
}

bool CWin32FileManager::MakePathRelative(const char* target, const char* base, IText& out,
                                         std::int32_t& upCount, std::int32_t& downCount)
{
    try
    {
        out.Empty();
        upCount = 0;
        downCount = 0;
        const std::vector<std::string> baseSegments = SegmentPath(base);
        const std::vector<std::string> targetSegments = SegmentPath(target);
        const std::size_t shorter = std::min(baseSegments.size(), targetSegments.size());
        std::size_t shared = 0;
        while (shared < shorter && NativePath::EqualNoCase(baseSegments[shared], targetSegments[shared]))
        {
            ++shared;
        }
        if (shared == 0)
        {
            return false;
        }
        std::string relative;
        upCount = static_cast<std::int32_t>(baseSegments.size() - shared);
        for (std::int32_t i = 0; i < upCount; ++i)
        {
            relative += i == 0 ? ".." : "/..";
        }
        downCount = static_cast<std::int32_t>(targetSegments.size() - shared);
        for (std::size_t i = shared; i < targetSegments.size(); ++i)
        {
            if (!relative.empty())
            {
                relative += '/';
            }
            relative += targetSegments[i];
        }
        out.SetText(relative.c_str());
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            "Tried to make one path relative to another in method CWin32FileManager::MakePathRelative()");
    }
}

bool CWin32FileManager::MakePathRelative(const char* target, const char* base, IText& out)
{
    try
    {
        std::int32_t up = 0;
        std::int32_t down = 0;
        return MakePathRelative(target, base, out, up, down);
    }
    catch (...)
    {
        DiscardCurrentError();
        return false;
    }
}

bool CWin32FileManager::MakePathAbsolute(const char* relativePath, const char* base, IText& out)
{
    try
    {
        out.Empty();
        std::vector<std::string> relative = SegmentPath(relativePath);
        std::vector<std::string> kept = SegmentPath(base);
        if (kept.empty())
        {
            return false;
        }
        std::size_t first = 0;
        if (!relative.empty() && IsAbsoluteSegment(relative[0]))
        {
            // An absolute path stands on its own root, whatever the base.
            kept.assign(1, relative[0]);
            first = 1;
        }
        std::vector<std::string> appended;
        for (std::size_t i = first; i < relative.size(); ++i)
        {
            const std::string& segment = relative[i];
            if (segment == ".")
            {
                continue;
            }
            if (segment == "..")
            {
                if (!appended.empty())
                {
                    appended.pop_back();
                }
                else
                {
                    kept.pop_back();
                    if (kept.empty())
                    {
                        return false;
                    }
                }
                continue;
            }
            appended.push_back(segment);
        }
        kept.insert(kept.end(), appended.begin(), appended.end());
        JoinPath(kept, out);
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            "Tried to to make a path absolute in method CWin32FileManager::MakePathAbsolute()");
    }
}

void CWin32FileManager::BackSlashPath(const char* path, IText& out)
{
    try
    {
        out.Empty();
        if (!path || !*path)
        {
            return;
        }
        out.SetText(NativePath::Normalize(path).c_str());
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            "Tried to make a path consist only of back slashes in method CWin32FileManager::BackSlashPath()");
    }
}

char CWin32FileManager::GetCurrentDriveLetter()
{
    return '\0';
}

bool CWin32FileManager::IsWebAddress(const char* path)
{
    return path && std::strncmp(path, kWebPrefix, kWebPrefixLength) == 0;
}

bool CWin32FileManager::ExtractWebPart(const char* address, IText& out, EWebPart part)
{
    try
    {
        out.Empty();
        if (!IsWebAddress(address))
        {
            return false;
        }
        const std::string afterPrefix = address + kWebPrefixLength;
        const std::size_t hostEnd = afterPrefix.find_first_of("/\\");
        if (hostEnd == std::string::npos)
        {
            return false;
        }
        const std::string host = afterPrefix.substr(0, hostEnd);
        const std::string rest = NativePath::Normalize(afterPrefix.substr(hostEnd + 1).c_str());
        const std::size_t lastSlash = rest.find_last_of('/');
        std::string result;
        switch (part)
        {
        case EWebPart::Site:
            result = host;
            break;
        case EWebPart::FullPath:
            result = rest;
            break;
        case EWebPart::FullPathNoPage:
            result = lastSlash == std::string::npos ? host : host + "/" + rest.substr(0, lastSlash);
            break;
        case EWebPart::PathNoPage:
            if (lastSlash == std::string::npos)
            {
                return false;
            }
            result = rest.substr(0, lastSlash);
            break;
        case EWebPart::Page:
            result = lastSlash == std::string::npos ? rest : rest.substr(lastSlash + 1);
            break;
        }
        out.SetText(result.c_str());
        return !result.empty();
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Attempted to perform a general extraction from web address \"%s\", type %d",
                       Safe(address), static_cast<int>(part))
                .c_str());
    }
}

bool CWin32FileManager::ExtractWebPartFor(const char* address, IText& out, EWebPart part, const char* what,
                                          const char* method)
{
    try
    {
        return ExtractWebPart(address, out, part);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Tried to extract %s from \"%s\"in method CWin32FileManager::%s()", what,
                       Safe(address), method)
                .c_str());
    }
}

bool CWin32FileManager::ExtractWebSite(const char* address, IText& out)
{
    return ExtractWebPartFor(address, out, EWebPart::Site, "a website name", "ExtractWebSite");
}

bool CWin32FileManager::ExtractWebFullPath(const char* address, IText& out)
{
    return ExtractWebPartFor(address, out, EWebPart::FullPath, "the path to a file", "ExtractWebFullPath");
}

bool CWin32FileManager::ExtractWebFullPathNoPage(const char* address, IText& out)
{
    return ExtractWebPartFor(address, out, EWebPart::FullPathNoPage, "the path (no page)",
                             "ExtractWebFullPathNoPage");
}

// Page and PathNoPage have always reported themselves as ExtractWebFullPath.
bool CWin32FileManager::ExtractWebPage(const char* address, IText& out)
{
    return ExtractWebPartFor(address, out, EWebPart::Page, "the path to a file", "ExtractWebFullPath");
}

bool CWin32FileManager::ExtractWebPathNoPage(const char* address, IText& out)
{
    return ExtractWebPartFor(address, out, EWebPart::PathNoPage, "the path to a file", "ExtractWebFullPath");
}

bool CWin32FileManager::IsArchivePath(const char* path)
{
    try
    {
        std::size_t colon = 0;
        return path && ArchiveTypeOf(path, colon) != 0;
    }
    catch (...)
    {
        DiscardCurrentError();
        return false;
    }
}

bool CWin32FileManager::ExtractArchiveLocation(const char* path, IText& out)
{
    try
    {
        out.Empty();
        if (!path)
        {
            return false;
        }
        const std::string text = path;
        std::size_t colon = 0;
        if (ArchiveTypeOf(text, colon) == 0)
        {
            return false;
        }
        out.SetText(NativePath::Normalize(text.substr(0, colon).c_str()).c_str());
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Attempted to extract the win32 archive location from path \"%s\"", Safe(path))
                .c_str());
    }
}

bool CWin32FileManager::ExtractArchiveTypeAndPath(const char* path, std::int32_t& type, IText& innerPath)
{
    try
    {
        type = 0;
        innerPath.Empty();
        if (!path)
        {
            return false;
        }
        const std::string text = path;
        std::size_t colon = 0;
        const std::int32_t found = ArchiveTypeOf(text, colon);
        if (found == 0)
        {
            return false;
        }
        // The member path follows the ':', the three letters of the type and one separator.
        const std::size_t memberStart = colon + 1 + 3 + 1;
        const std::string member = memberStart < text.size() ? text.substr(memberStart) : std::string();
        innerPath.SetText(NativePath::Normalize(member.c_str()).c_str());
        type = found;
        return true;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileManagerError>(
            kFile, __LINE__,
            FormatText("Attempted to extract win32 archive type and path from full path \"%s\"", Safe(path))
                .c_str());
    }
}

#include "shared/platform/VXStringUtil.h"

#include "shared/platform/NativePath.h"
#include "shared/system/IText.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
constexpr const char* kFile = "VXStringUtil";

struct SDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entries of a folder but "." and "..", in byte order; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, SDirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
    {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
        {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The folder followed by one separator.
std::string FolderPrefix(const std::string& folder)
{
    return (!folder.empty() && folder.back() == '/') ? folder : folder + "/";
}

// "%s/%s" of folder and name, where the root folder "/" has its separator already and no folder
// leaves the name alone.
std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
    {
        return name;
    }
    return folder == "/" ? folder + name : folder + "/" + name;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && NativePath::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsKept(const std::string& extension, const char* filter, bool prefixMatch)
{
    if (!filter)
    {
        return true;
    }
    return prefixMatch ? StartsWithNoCase(extension, filter) : NativePath::EqualNoCase(extension, filter);
}

void AddFiles(CStringVector& files, const std::string& folder, bool fullPath, bool withExtension,
              bool recurse, const char* filter, bool prefixMatch)
{
    const std::string prefix = FolderPrefix(folder);
    for (const std::string& entry : ListFolder(folder))
    {
        const std::string path = prefix + entry;
        struct stat link = {};
        struct stat info = {};
        if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &info) != 0)
        {
            continue;
        }
        if (S_ISDIR(info.st_mode))
        {
            // A link to a folder may lead back up the tree: only real sub-folders are searched.
            if (recurse && !S_ISLNK(link.st_mode))
            {
                try
                {
                    AddFiles(files, path, fullPath, withExtension, recurse, filter, prefixMatch);
                }
                catch (...)
                {
                    throw WrapCurrentError<CStringUtilError>(
                        kFile, __LINE__,
                        "GetAllFiles() adding the files found from a recursive sub-directory search");
                }
            }
            continue;
        }
        if (!S_ISREG(info.st_mode) || entry[0] == '.')
        {
            continue;
        }
        try
        {
            CText splitFolder;
            CText name;
            CText extension;
            SplitPath(path.c_str(), &splitFolder, &name, &extension);
            const std::string ext = extension.GetText() ? extension.GetText() : "";
            if (!IsKept(ext, filter, prefixMatch))
            {
                continue;
            }
            const std::string title = name.GetText() ? name.GetText() : "";
            if (fullPath && withExtension)
            {
                files.Add(path.c_str());
            }
            else if (fullPath)
            {
                files.Add(JoinFolder(splitFolder.GetText() ? splitFolder.GetText() : "", title).c_str());
            }
            else if (withExtension)
            {
                files.Add(entry.c_str());
            }
            else
            {
                files.Add(title.c_str());
            }
        }
        catch (...)
        {
            throw WrapCurrentError<CStringUtilError>(kFile, __LINE__,
                                                     "GetAllFiles() adding a file to the list");
        }
    }
}

void SetOptional(IText* out, const std::string& value)
{
    if (out)
    {
        out->SetText(value.c_str());
    }
}

bool MakeFolder(const std::string& path)
{
    const std::string resolved = NativePath::ResolveCase(path.c_str());
    if (::mkdir(resolved.c_str(), 0777) == 0)
    {
        return true;
    }
    struct stat info = {};
    return errno == EEXIST && ::stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

CRefPtr<CStringVector> GetAllFiles(const char* folder, bool fullPath, bool withExtension, bool recurse,
                                   const char* extensionFilter, bool prefixMatch)
{
    if (!folder || !*folder)
    {
        return nullptr;
    }
    CRefPtr<CStringVector> files;
    try
    {
        files = new CStringVector();
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CStringUtilError>(
            kFile, __LINE__, "Allocating a string vector in GetAllFiles()"));
        return nullptr;
    }
    const std::string resolved = NativePath::ResolveCase(folder);
    if (!NativePath::HasDrivePrefix(resolved))
    {
        AddFiles(*files, resolved, fullPath, withExtension, recurse, extensionFilter, prefixMatch);
    }
    return files;
}

void SplitPath(const char* path, IText* folder, IText* name, IText* extension)
{
    for (IText* out : {folder, name, extension})
    {
        if (out)
        {
            out->Empty();
        }
    }
    const std::string normalized = NativePath::Normalize(path);
    const std::size_t slash = normalized.find_last_of('/');
    std::string title = normalized;
    if (slash != std::string::npos)
    {
        // The folder of a name at the top of the file system is the root itself.
        SetOptional(folder, slash == 0 ? std::string("/") : normalized.substr(0, slash));
        title = normalized.substr(slash + 1);
    }
    const std::size_t dot = title.find_last_of('.');
    if (dot != std::string::npos)
    {
        SetOptional(extension, title.substr(dot + 1));
        title.erase(dot);
    }
    SetOptional(name, title);
}

bool CreateDirectoryTree(const char* path)
{
    try
    {
        const std::string normalized = NativePath::Normalize(path);
        if (normalized.find('/') == std::string::npos)
        {
            return false;
        }
        std::string built;
        std::size_t start = 0;
        if (normalized.rfind("//", 0) == 0)
        {
            // A network share: //server/share is taken as it is.
            const std::size_t serverEnd = normalized.find('/', 2);
            const std::size_t shareEnd =
                serverEnd == std::string::npos ? std::string::npos : normalized.find('/', serverEnd + 1);
            if (shareEnd == std::string::npos || shareEnd + 1 >= normalized.size())
            {
                return true;
            }
            built = normalized.substr(0, shareEnd);
            start = shareEnd + 1;
        }
        else
        {
            const std::size_t first = normalized.find('/');
            built = normalized.substr(0, first);
            start = first + 1;
            if (NativePath::HasDrivePrefix(built) && built.size() == 2)
            {
                // A drive names nothing on this system: there is nowhere to create the folders.
                return false;
            }
            // The first folder of a relative path is created like the others; the root is not.
            if (!built.empty() && !MakeFolder(built))
            {
                return false;
            }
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
                built += "/" + normalized.substr(start, end - start);
                if (!MakeFolder(built))
                {
                    return false;
                }
            }
            start = end + 1;
        }
        return true;
    }
    catch (...)
    {
        DiscardCurrentError();
        return false;
    }
}

CRefPtr<CStringVector> GetSubDirectories(const char* folder)
{
    if (!folder || !*folder)
    {
        return nullptr;
    }
    try
    {
        CRefPtr<CStringVector> folders = new CStringVector();
        const std::string resolved = NativePath::ResolveCase(folder);
        if (NativePath::HasDrivePrefix(resolved))
        {
            return folders;
        }
        const std::string prefix = FolderPrefix(resolved);
        for (const std::string& entry : ListFolder(resolved))
        {
            struct stat info = {};
            if (::stat((prefix + entry).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            {
                folders->Add(entry.c_str());
            }
        }
        return folders;
    }
    catch (...)
    {
        throw WrapCurrentError<CStringUtilError>(
            kFile, __LINE__, FormatText("Unable to list the sub-folders of %s.", folder).c_str());
    }
}

CText GetDATFileBaseName(const char* path)
{
    try
    {
        CText base;
        if (!path)
        {
            return base;
        }
        CText folder;
        CText title;
        SplitPath(path, &folder, &title, nullptr);
        std::string name = title.GetText() ? title.GetText() : "";
        if ((name.find("_Raising") != std::string::npos && name.size() > 8) ||
            name.find("_Falling") != std::string::npos)
        {
            name.erase(name.size() - 8);
        }
        // A name without folder stays a name: no separator is put in front of it.
        base.SetText(JoinFolder(folder.GetText() ? folder.GetText() : "", name).c_str());
        return base;
    }
    catch (...)
    {
        throw WrapCurrentError<CError>(
            kFile, __LINE__,
            FormatText("Unable to extract the DAT file base name from file name: %s.", path ? path : "")
                .c_str());
    }
}

#include "shared/platform/NativePath.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace
{
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Exists(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.empty() ? "." : path.c_str(), &info) == 0;
}

struct SDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
} // namespace

namespace NativePath
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string Normalize(const char* path)
{
    std::string result = path ? path : "";
    for (char& c : result)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    return result;
}

bool HasDrivePrefix(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
        {
            return false;
        }
    }
    return true;
}

void SplitLast(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
    {
        folder.clear();
        name = path;
        return;
    }
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}

std::string FindEntryNoCase(const std::string& folder, const std::string& name)
{
    std::unique_ptr<DIR, SDirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
    {
        return {};
    }
    std::string best;
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string candidate = entry->d_name;
        if (candidate == name)
        {
            return candidate;
        }
        if (EqualNoCase(candidate, name) && (best.empty() || candidate < best))
        {
            best = candidate;
        }
    }
    return best;
}

std::string ResolveCase(const char* path)
{
    const std::string normalized = Normalize(path);
    if (normalized.empty() || HasDrivePrefix(normalized) || Exists(normalized))
    {
        return normalized;
    }
    std::string resolved;
    std::size_t start = 0;
    if (normalized[0] == '/')
    {
        // Keep the leading separators (root, or the two of a network path) as they are.
        start = normalized.find_first_not_of('/');
        resolved = normalized.substr(0, start);
        if (start == std::string::npos)
        {
            return normalized;
        }
    }
    while (start < normalized.size())
    {
        std::size_t end = normalized.find('/', start);
        if (end == std::string::npos)
        {
            end = normalized.size();
        }
        const std::string part = normalized.substr(start, end - start);
        std::string candidate = resolved + part;
        if (!part.empty() && part != "." && part != ".." && !Exists(candidate))
        {
            std::string folder = resolved;
            if (folder.size() > 1 && folder.back() == '/')
            {
                folder.pop_back();
            }
            const std::string match = FindEntryNoCase(folder, part);
            if (match.empty())
            {
                // Nothing further can match below a missing part.
                return resolved + normalized.substr(start);
            }
            candidate = resolved + match;
        }
        resolved = candidate;
        if (end < normalized.size())
        {
            resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}
} // namespace NativePath

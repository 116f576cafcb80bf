#include "components/vxmodel/ImportNames.h"

#include "compat/com/Bstr.h"
#include "shared/platform/FileDescriptor.h"
#include "shared/platform/ReplacementFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
// The compound file's longest element name, in UTF-16 units.
constexpr std::size_t kMaxKeyLength = 31;

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

std::u16string Decimal(int value, int digits)
{
    std::string text = std::to_string(value);
    if (text.size() < static_cast<std::size_t>(digits))
    {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return std::u16string(text.begin(), text.end());
}

// The whole of `source` into `target`; false on any read or write failure.
bool CopyContent(int source, int target)
{
    char buffer[1 << 16];
    for (;;)
    {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got == 0)
        {
            return true;
        }
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t put = ::write(target, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                return false;
            }
            done += put;
        }
    }
}

} // namespace

std::u16string GetPathPart(std::u16string_view path, bool stripFolder, bool stripExtension, bool folderOnly)
{
    std::size_t separator = std::u16string_view::npos;
    for (std::size_t i = path.size(); i-- > 0;)
    {
        if (IsSeparator(path[i]))
        {
            separator = i;
            break;
        }
    }
    if (folderOnly)
    {
        return std::u16string(separator == std::u16string_view::npos ? path : path.substr(0, separator + 1));
    }
    std::u16string_view part = path;
    if (stripFolder && separator != std::u16string_view::npos)
    {
        part = part.substr(separator + 1);
    }
    if (stripExtension)
    {
        const std::size_t dot = part.rfind(u'.');
        // A dot of a folder name is no extension.
        if (dot != std::u16string_view::npos &&
            (separator == std::u16string_view::npos || stripFolder || dot > separator))
        {
            part = part.substr(0, dot);
        }
    }
    return std::u16string(part);
}

std::u16string ImportFamilyKey(std::u16string_view name, int counter)
{
    const std::u16string suffix = u"_I" + Decimal(counter, 3);
    const std::size_t room = kMaxKeyLength > suffix.size() ? kMaxKeyLength - suffix.size() : 0;
    std::u16string_view kept = name.substr(0, std::min(room, name.size()));
    // Never end on the first half of a surrogate pair.
    if (!kept.empty() && kept.size() < name.size() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF)
    {
        kept.remove_suffix(1);
    }
    return std::u16string(kept) + suffix;
}

std::u16string ImportTextureName(std::u16string_view title, int n, std::u16string_view extension)
{
    return std::u16string(title) + u"_i" + Decimal(n, 1) + std::u16string(extension);
}

std::u16string CopyImportedTexture(const std::string& source, std::u16string_view folder,
                                   std::u16string_view title, std::u16string_view extension)
{
    CFileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.Get() < 0)
    {
        return {};
    }
    for (int n = 1; n <= kImportTextureCopies; ++n)
    {
        const std::u16string name = ImportTextureName(title, n, extension);
        const std::string target = Utf16ToUtf8(std::u16string(folder) + name);
        if (::access(target.c_str(), F_OK) == 0)
        {
            continue;
        }
        CReplacementFile copy(target);
        if (copy.Create() != 0 || ::lseek(input.Get(), 0, SEEK_SET) != 0 ||
            !CopyContent(input.Get(), copy.GetDescriptor()))
        {
            return {};
        }
        const int result = copy.Commit(false);
        if (result == 0)
        {
            return name;
        }
        if (result != EEXIST)
        {
            return {};
        }
    }
    return {};
}

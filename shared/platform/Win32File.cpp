#include "shared/platform/Win32File.h"

#include "shared/platform/NativePath.h"
#include "shared/platform/ReplacementFile.h"
#include "shared/system/ValidatePointer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
constexpr const char* kFile = "Win32File";

[[noreturn]] void ThrowErrno(int error, int line)
{
    throw NewError<CWin32FileError>(nullptr, kFile, line, "%s", CWin32File::GetErrorText(error));
}

bool Exists(const std::string& path, struct stat& info)
{
    return ::stat(path.c_str(), &info) == 0;
}

// Every line feed becomes carriage return and line feed, as text files are stored.
std::string ToTextLines(const char* data, std::int64_t length)
{
    std::string lines;
    lines.reserve(static_cast<std::size_t>(length) + static_cast<std::size_t>(length) / 16);
    for (std::int64_t i = 0; i < length; ++i)
    {
        if (data[i] == '\n')
        {
            lines += '\r';
        }
        lines += data[i];
    }
    return lines;
}
} // namespace

const char* CWin32File::GetErrorText(int error)
{
    switch (error)
    {
    case ENOENT:
        return "File or path not found.";
    case EBADF:
        return "File handle is bad, or access is denied.";
    case EACCES:
    case EPERM:
        return "Access to file is denied, perhaps file is read-only or in use by another process.";
    case EEXIST:
        return "The file already exists. To overwrite, change your file open mode.";
    case EINVAL:
        return "Invalid flag passed to open function (programming error).";
    case EMFILE:
    case ENFILE:
        return "Too many files open on system. No more file handles are available.";
    case ENOSPC:
        return "Out of space on disk.";
    case EDQUOT:
        return "Out of space on disk: the disk quota is used up.";
    case EFBIG:
        return "File too large: the file system or the file size limit of this process allows no more.";
    case EROFS:
        return "The disk is read-only.";
    case EISDIR:
        return "The path names a folder, not a file.";
    case ENOTDIR:
        return "A part of the path is not a folder.";
    case ENAMETOOLONG:
        return "The path is too long for the file system.";
    case EIO:
        return "The disk reported an input/output error.";
    default:
        return "Unknown file error occurred.";
    }
}

CWin32File::CWin32File() = default;

CWin32File::~CWin32File()
{
    try
    {
        Close();
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CWin32FileError>(kFile, __LINE__, "Tried to destruct in method ~CWin32File()"));
    }
}

const char* CWin32File::OpenFile(const char* path, std::int32_t accessType, std::int32_t mode)
{
    try
    {
        VALIDATE_POINTER_VX_v2(path, 0);
        // The earlier file is finished first; its failure must not stop this open.
        try
        {
            Close();
        }
        catch (...)
        {
            CError::LogAndDelete(WrapCurrentError<CWin32FileError>(
                kFile, __LINE__, "Tried to close the previous file in method OpenFile()"));
        }
        m_accessType = accessType;
        m_mode = mode;
        OpenDescriptor(path, accessType);
        return m_path.GetText();
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileError>(
            kFile, __LINE__,
            FormatText("Tried to open file \"%s\" in method OpenFile()", path ? path : "").c_str());
    }
}

void CWin32File::OpenDescriptor(const char* path, std::int32_t accessType)
{
    const std::string normalized = NativePath::Normalize(path);
    if (normalized.empty() || NativePath::HasDrivePrefix(normalized))
    {
        // A drive letter names nothing on this system.
        ThrowErrno(ENOENT, __LINE__);
    }
    const std::string resolved = NativePath::ResolveCase(path);
    struct stat info = {};
    const bool exists = Exists(resolved, info);
    if (exists && S_ISDIR(info.st_mode))
    {
        ThrowErrno(EISDIR, __LINE__);
    }
    m_writeFailed = false;
    if (accessType == 3)
    {
        // Replacing a file by renaming would ignore that the file itself is write-protected.
        if (exists && ::access(resolved.c_str(), W_OK) != 0)
        {
            ThrowErrno(EACCES, __LINE__);
        }
        auto replacement = std::make_unique<CReplacementFile>(resolved);
        const int error = replacement->Create();
        if (error == 0)
        {
            m_descriptor = replacement->GetDescriptor();
            m_replacement = std::move(replacement);
        }
        else if ((error == EACCES || error == EPERM) && exists)
        {
            // A writable file in a folder that takes no new files can only be rewritten in place.
            m_descriptor = ::open(resolved.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (m_descriptor < 0)
            {
                ThrowErrno(errno, __LINE__);
            }
        }
        else
        {
            ThrowErrno(error, __LINE__);
        }
    }
    else
    {
        int flags = O_RDONLY;
        if (accessType == 2)
        {
            flags = O_RDWR;
        }
        else if (accessType == 4)
        {
            flags = O_WRONLY | O_APPEND;
        }
        m_descriptor = ::open(resolved.c_str(), flags | O_CLOEXEC);
        if (m_descriptor < 0)
        {
            ThrowErrno(errno, __LINE__);
        }
    }
    m_path.SetText(resolved.c_str());
}

void CWin32File::Close()
{
    if (m_descriptor < 0)
    {
        return;
    }
    try
    {
        CloseDescriptor();
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileError>(kFile, __LINE__,
                                                FormatText("Tried to close file \"%s\" in method Close()",
                                                           m_path.GetText() ? m_path.GetText() : "")
                                                    .c_str());
    }
}

void CWin32File::CloseDescriptor()
{
    std::unique_ptr<CReplacementFile> replacement = std::move(m_replacement);
    const int descriptor = std::exchange(m_descriptor, -1);
    if (!replacement)
    {
        if (::close(descriptor) != 0 && errno != EINTR)
        {
            ThrowErrno(errno, __LINE__);
        }
        return;
    }
    if (m_writeFailed)
    {
        replacement->Discard();
        return;
    }
    const int error = replacement->Commit();
    if (error != 0)
    {
        ThrowErrno(error, __LINE__);
    }
}

void CWin32File::Seek(std::int64_t offset)
{
    if (m_descriptor < 0)
    {
        ThrowErrno(EBADF, __LINE__);
    }
    if (::lseek(m_descriptor, static_cast<off_t>(offset), SEEK_SET) < 0)
    {
        ThrowErrno(errno, __LINE__);
    }
}

std::int64_t CWin32File::Write(const void* data, std::int64_t length, bool exact, bool commit)
{
    try
    {
        if (m_descriptor < 0)
        {
            ThrowErrno(EBADF, __LINE__);
        }
        if (length < 0 || (length > 0 && !data))
        {
            ThrowErrno(EINVAL, __LINE__);
        }
        std::string lines;
        const char* bytes = static_cast<const char*>(data);
        std::int64_t count = length;
        if (IsTextMode())
        {
            lines = ToTextLines(bytes, length);
            bytes = lines.data();
            count = static_cast<std::int64_t>(lines.size());
        }
        // The system may take fewer bytes per call than asked; a failure in between is a failure of
        // the whole write.
        std::int64_t written = 0;
        while (written < count)
        {
            const ssize_t result =
                ::write(m_descriptor, bytes + written, static_cast<std::size_t>(count - written));
            if (result < 0)
            {
                if (errno == EINTR)
                {
                    continue;
                }
                ThrowErrno(errno, __LINE__);
            }
            if (result == 0)
            {
                ThrowErrno(ENOSPC, __LINE__);
            }
            written += result;
        }
        if (exact && written < count)
        {
            throw NewError<CWin32FileError>(nullptr, kFile, __LINE__,
                                            "Tried to write %lld bytes, but only wrote %lld.",
                                            static_cast<long long>(count), static_cast<long long>(written));
        }
        if (commit && ::fsync(m_descriptor) != 0)
        {
            ThrowErrno(errno, __LINE__);
        }
        return length;
    }
    catch (...)
    {
        m_writeFailed = true;
        throw;
    }
}

std::int64_t CWin32File::ReadOnce(char* buffer, std::int64_t size)
{
    ssize_t got = 0;
    do
    {
        got = ::read(m_descriptor, buffer, static_cast<std::size_t>(size));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
    {
        ThrowErrno(errno, __LINE__);
    }
    if (!IsTextMode() || got == 0)
    {
        return got;
    }
    // Carriage return and line feed become one line feed; a lone carriage return stays.
    std::int64_t out = 0;
    for (ssize_t in = 0; in < got; ++in)
    {
        if (buffer[in] == '\r')
        {
            if (in + 1 < got)
            {
                if (buffer[in + 1] == '\n')
                {
                    continue;
                }
            }
            else
            {
                char next = 0;
                ssize_t peeked = 0;
                do
                {
                    peeked = ::read(m_descriptor, &next, 1);
                } while (peeked < 0 && errno == EINTR);
                if (peeked == 1)
                {
                    if (next == '\n')
                    {
                        buffer[out++] = '\n';
                        continue;
                    }
                    ::lseek(m_descriptor, -1, SEEK_CUR);
                }
            }
        }
        buffer[out++] = buffer[in];
    }
    return out;
}

std::int64_t CWin32File::Read(void* buffer, std::int64_t size, bool exact)
{
    if (m_descriptor < 0)
    {
        ThrowErrno(EBADF, __LINE__);
    }
    if (size < 0 || (size > 0 && !buffer))
    {
        ThrowErrno(EINVAL, __LINE__);
    }
    char* bytes = static_cast<char*>(buffer);
    std::int64_t total = ReadOnce(bytes, size);
    while (exact && total > 0 && total < size)
    {
        const std::int64_t more = ReadOnce(bytes + total, size - total);
        if (more == 0)
        {
            break;
        }
        total += more;
    }
    return total;
}

std::int64_t CWin32File::WriteBytes(const void* data, std::int64_t length, bool exact, bool commit)
{
    try
    {
        return Write(data, length, exact, commit);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileError>(
            kFile, __LINE__,
            FormatText("Tried to write %lld bytes in method WriteBytes()", static_cast<long long>(length))
                .c_str());
    }
}

std::int64_t CWin32File::ReadBytes(void* buffer, std::int64_t size, bool exact)
{
    try
    {
        return Read(buffer, size, exact);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileError>(
            kFile, __LINE__,
            FormatText("Tried to read %lld bytes from file in method ReadBytes()",
                       static_cast<long long>(size))
                .c_str());
    }
}

std::int64_t CWin32File::WriteBytesAt(const void* data, std::int64_t length, std::int64_t offset, bool exact,
                                      bool commit)
{
    try
    {
        try
        {
            Seek(offset);
        }
        catch (...)
        {
            m_writeFailed = true;
            throw;
        }
        return Write(data, length, exact, commit);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileError>(
            kFile, __LINE__,
            FormatText("Tried to write %lld bytes with offset into file of %lld in method WriteBytesAt()",
                       static_cast<long long>(length), static_cast<long long>(offset))
                .c_str());
    }
}

std::int64_t CWin32File::ReadBytesAt(void* buffer, std::int64_t size, std::int64_t offset, bool exact)
{
    try
    {
        Seek(offset);
        return Read(buffer, size, exact);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileError>(
            kFile, __LINE__,
            FormatText("Tried to read %lld bytes from file at offset %lld in method ReadBytesAt()",
                       static_cast<long long>(size), static_cast<long long>(offset))
                .c_str());
    }
}

std::int32_t CWin32File::WriteString(const char* format, ...)
{
    try
    {
        VALIDATE_POINTER_VX_v2(format, 0);
        char buffer[kMaxFormatted + 1] = {};
        va_list args;
        va_start(args, format);
        const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        if (length < 0)
        {
            throw NewError<CWin32FileError>(nullptr, kFile, __LINE__, "The text could not be formatted.");
        }
        if (length > kMaxFormatted)
        {
            return -1;
        }
        if (length == 0)
        {
            return 0;
        }
        Write(buffer, length, true, false);
        return length;
    }
    catch (...)
    {
        m_writeFailed = m_descriptor >= 0;
        throw WrapCurrentError<CWin32FileError>(
            kFile, __LINE__, "Tried to write a string to the file in method WriteString()");
    }
}

std::int64_t CWin32File::GetFileSizeInBytes()
{
    try
    {
        struct stat info = {};
        if (m_descriptor >= 0)
        {
            // An open file is measured by its descriptor: a replacement in progress has its own size.
            if (::fstat(m_descriptor, &info) != 0)
            {
                ThrowErrno(errno, __LINE__);
            }
            return static_cast<std::int64_t>(info.st_size);
        }
        const char* path = m_path.GetText();
        if (!path || ::stat(path, &info) != 0)
        {
            return 0;
        }
        return static_cast<std::int64_t>(info.st_size);
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileError>(
            kFile, __LINE__,
            "Tried to return the total # of bytes in the file in method GetFileSizeInBytes()");
    }
}

const char* CWin32File::GetFileName()
{
    return m_path.GetText();
}

bool CWin32File::IsOpen()
{
    return m_descriptor != -1;
}

bool CWin32File::IsEOF()
{
    try
    {
        if (m_descriptor < 0)
        {
            ThrowErrno(EBADF, __LINE__);
        }
        struct stat info = {};
        const off_t position = ::lseek(m_descriptor, 0, SEEK_CUR);
        if (position < 0 || ::fstat(m_descriptor, &info) != 0)
        {
            throw NewError<CWin32FileError>(nullptr, kFile, __LINE__,
                                            "Unable to retrieve EOF status: error %d", -1);
        }
        return position >= info.st_size;
    }
    catch (...)
    {
        throw WrapCurrentError<CWin32FileError>(kFile, __LINE__,
                                                "Attempted to return end-of-file status for a Win32 file");
    }
}

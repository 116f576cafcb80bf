#include "compat/cfb/CfbFileIo.h"

#include "compat/cfb/CfbError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<CfbFileChangeHook> g_hook{nullptr};

// Space is reserved ahead of need in steps of an eighth of the file, at least 64 KB
// and at most 64 MB, so that a growing stream does not ask the file system for
// blocks on every write.
constexpr std::uint64_t kMinReserveStep = 64u << 10;
constexpr std::uint64_t kMaxReserveStep = 64u << 20;

HRESULT MediumFull(std::uint64_t from, std::uint64_t to)
{
    return CCfbError::Set(STG_E_MEDIUMFULL, "the disk has no room for " + std::to_string(to - from) +
                                                " more bytes of the file (it would grow to " +
                                                std::to_string(to) + " bytes)");
}
} // namespace

CCfbFileIo::CCfbFileIo(int fd) : m_fd(fd)
{
}

CCfbFileIo::~CCfbFileIo()
{
    ::close(m_fd);
}

HRESULT CCfbFileIo::ResultOf(int error, HRESULT fallback)
{
    switch (error)
    {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case EWOULDBLOCK:
        return STG_E_SHAREVIOLATION;
    default:
        return fallback;
    }
}

void CCfbFileIo::SetChangeHook(CfbFileChangeHook hook)
{
    g_hook.store(hook);
}

int CCfbFileIo::Announce(SCfbFileChange::EKind kind, std::uint64_t offset, std::uint64_t length,
                         const void* data) const
{
    const CfbFileChangeHook hook = g_hook.load();
    if (hook == nullptr)
    {
        return 0;
    }
    SCfbFileChange change;
    change.kind = kind;
    change.fd = m_fd;
    change.offset = offset;
    change.length = length;
    change.data = data;
    return hook(change);
}

HRESULT CCfbFileIo::Attach(bool writable)
{
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) != 0)
    {
        return STG_E_READFAULT;
    }
    m_length = static_cast<std::uint64_t>(info.st_size);
    m_zerosFrom = m_length;
    if (writable && m_length > 0)
    {
        // A file written elsewhere may be sparse; giving its holes blocks now keeps
        // an overwrite from failing half way on a full disk later. When even that
        // fails, nothing counts as reserved and the next growth tries again.
        if (Announce(SCfbFileChange::kReserve, 0, m_length) == 0 &&
            ::posix_fallocate(m_fd, 0, static_cast<off_t>(m_length)) == 0)
        {
            m_reserved = m_length;
        }
    }
    return S_OK;
}

HRESULT CCfbFileIo::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (length > 0)
    {
        const ssize_t got =
            ::pread(m_fd, out, std::min<std::size_t>(length, 1u << 30), static_cast<off_t>(offset));
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return CCfbError::Set(STG_E_READFAULT,
                                  std::string("reading the file failed: ") + std::strerror(errno));
        }
        if (got == 0)
        {
            std::memset(out, 0, length);
            return S_OK;
        }
        out += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return S_OK;
}

HRESULT CCfbFileIo::WriteAt(std::uint64_t offset, const void* data, std::size_t length)
{
    if (length == 0)
    {
        return S_OK;
    }
    if (const int error = Announce(SCfbFileChange::kWrite, offset, length, data); error != 0)
    {
        return ResultOf(error, STG_E_WRITEFAULT);
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    while (length > 0)
    {
        const ssize_t put =
            ::pwrite(m_fd, in, std::min<std::size_t>(length, 1u << 30), static_cast<off_t>(offset));
        if (put < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            const int error = errno;
            return CCfbError::Set(ResultOf(error, STG_E_WRITEFAULT),
                                  std::string("writing the file failed: ") + std::strerror(error));
        }
        in += put;
        offset += static_cast<std::uint64_t>(put);
        length -= static_cast<std::size_t>(put);
        m_length = std::max(m_length, offset);
        m_zerosFrom = std::max(m_zerosFrom, offset);
    }
    return S_OK;
}

HRESULT CCfbFileIo::WriteZerosAt(std::uint64_t offset, std::uint64_t length)
{
    if (offset >= m_zerosFrom)
    {
        return S_OK;
    }
    length = std::min(length, m_zerosFrom - offset);
    static const std::uint8_t zeros[64 * 1024] = {};
    while (length > 0)
    {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof zeros));
        const HRESULT hr = WriteAt(offset, zeros, part);
        if (FAILED(hr))
        {
            return hr;
        }
        offset += part;
        length -= part;
    }
    return S_OK;
}

HRESULT CCfbFileIo::Reserve(std::uint64_t length)
{
    if (length <= m_reserved)
    {
        return S_OK;
    }
    const std::uint64_t step = std::clamp(m_reserved / 8, kMinReserveStep, kMaxReserveStep);
    std::uint64_t target = std::max(length, m_reserved + step);
    for (;;)
    {
        int error = Announce(SCfbFileChange::kReserve, m_reserved, target - m_reserved);
        if (error == 0)
        {
            error = ::posix_fallocate(m_fd, static_cast<off_t>(m_reserved),
                                      static_cast<off_t>(target - m_reserved));
        }
        if (error == 0)
        {
            m_reserved = target;
            m_length = std::max(m_length, target);
            return S_OK;
        }
        // A reservation that failed half way may have grown the file all the same.
        struct stat info
        {
        };
        if (::fstat(m_fd, &info) == 0)
        {
            m_length = std::max(m_length, static_cast<std::uint64_t>(info.st_size));
        }
        const HRESULT hr = ResultOf(error, STG_E_WRITEFAULT);
        if (hr != STG_E_MEDIUMFULL)
        {
            return CCfbError::Set(hr, std::string("reserving disk space failed: ") + std::strerror(error));
        }
        if (target == length)
        {
            return MediumFull(m_reserved, length);
        }
        // Ahead of need did not fit; exactly what is needed may.
        target = length;
    }
}

HRESULT CCfbFileIo::Truncate(std::uint64_t length)
{
    if (length == m_length)
    {
        return S_OK;
    }
    int error = Announce(SCfbFileChange::kTruncate, length, 0);
    if (error == 0 && ::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
    {
        error = errno;
    }
    if (error != 0)
    {
        return ResultOf(error, STG_E_WRITEFAULT);
    }
    m_length = length;
    m_reserved = std::min(m_reserved, length);
    m_zerosFrom = std::min(m_zerosFrom, length);
    return S_OK;
}

HRESULT CCfbFileIo::Sync()
{
    int error = Announce(SCfbFileChange::kSync, 0, 0);
    if (error == 0 && ::fdatasync(m_fd) != 0)
    {
        error = errno;
    }
    if (error != 0)
    {
        return CCfbError::Set(ResultOf(error, STG_E_WRITEFAULT),
                              std::string("waiting for the disk failed: ") + std::strerror(error));
    }
    return S_OK;
}

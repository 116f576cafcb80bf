#pragma once

#include "compat/com/HResult.h"

#include <cstddef>
#include <cstdint>

// One change a compound file is about to make to its file on disk.
struct SCfbFileChange
{
    enum EKind
    {
        kWrite,    // offset, length, data
        kReserve,  // blocks for [offset, offset + length)
        kTruncate, // to offset
        kSync,
    };
    EKind kind = kWrite;
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    const void* data = nullptr;
};

// For tests that fail the disk or stop the process at a chosen change: the hook sees
// every change before it is made; a nonzero result fails the change with that errno.
using CfbFileChangeHook = int (*)(const SCfbFileChange& change);

// The open file behind a compound file: positioned reads and writes, disk space
// reserved ahead of writing, truncation and waiting for the disk. Owns the
// descriptor.
class CCfbFileIo
{
public:
    explicit CCfbFileIo(int fd);
    CCfbFileIo(const CCfbFileIo&) = delete;
    CCfbFileIo& operator=(const CCfbFileIo&) = delete;
    ~CCfbFileIo();

    // What a failed call's errno means for a storage caller.
    static HRESULT ResultOf(int error, HRESULT fallback);
    static void SetChangeHook(CfbFileChangeHook hook);

    int Fd() const { return m_fd; }
    std::uint64_t Length() const { return m_length; }
    // Learns the file's length; for a file that will be written, also gives every
    // hole in it disk blocks, so that overwriting never needs new space.
    HRESULT Attach(bool writable);

    // Bytes past the end of the file read as zeros.
    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const;
    HRESULT WriteAt(std::uint64_t offset, const void* data, std::size_t length);
    // Like WriteAt with zeros; skips what is known to read as zeros already.
    HRESULT WriteZerosAt(std::uint64_t offset, std::uint64_t length);
    // Gives [0, length) disk blocks (and the file that length at least), so that
    // no later write below length can fail for want of space.
    HRESULT Reserve(std::uint64_t length);
    HRESULT Truncate(std::uint64_t length);
    HRESULT Sync();

private:
    int Announce(SCfbFileChange::EKind kind, std::uint64_t offset, std::uint64_t length,
                 const void* data = nullptr) const;

    const int m_fd;
    std::uint64_t m_length = 0;
    // [0, m_reserved) has disk blocks; from m_zerosFrom on, the file reads as zeros.
    std::uint64_t m_reserved = 0;
    std::uint64_t m_zerosFrom = 0;
};

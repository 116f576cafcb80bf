#pragma once

#include "compat/com/HResult.h"

#include <cstdint>
#include <vector>

class CCfbDirectory;
class CCfbFileIo;
class CCfbSectorTable;
struct SCfbNode;

// The bytes of a file's streams. Writing never touches a sector (or mini sector) that
// the last commit published: such a sector is written as a fresh copy, and the
// stream's chain moves to the copies only once every byte has been written, so a
// process that dies at any point leaves the published state intact, and a write that
// fails leaves the stream as it was. Disk space is reserved before the first byte is
// written, so a full disk fails a write before it changes anything.
class CCfbStreamContent
{
public:
    CCfbStreamContent(CCfbFileIo& io, CCfbSectorTable& fat, CCfbSectorTable& miniFat,
                      CCfbDirectory& directory);

    HRESULT Read(const SCfbNode& stream, std::uint64_t offset, std::uint8_t* buffer,
                 std::uint64_t length) const;
    // data null writes zeros. Growing past the end zero-fills from the old end to offset.
    HRESULT Write(SCfbNode& stream, std::uint64_t offset, const std::uint8_t* data, std::uint64_t length);
    HRESULT Resize(SCfbNode& stream, std::uint64_t size);
    // Gives back every sector of the stream; it is empty afterwards.
    void Release(SCfbNode& stream);

private:
    CCfbSectorTable& Table(bool mini) const { return mini ? m_miniFat : m_fat; }
    template <typename F>
    HRESULT ForEachRun(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                       std::uint64_t length, F&& action) const;
    HRESULT ReadChain(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                      std::uint8_t* buffer, std::uint64_t length) const;
    HRESULT WriteChain(const std::vector<std::uint32_t>& chain, bool mini, std::uint64_t offset,
                       const std::uint8_t* data, std::uint64_t length);
    // The stream moves between the mini stream and regular sectors: newSize on the other
    // side of the cut-off, keeping what it held and writing data at offset.
    HRESULT MoveAcross(SCfbNode& stream, std::uint64_t newSize, std::uint64_t offset,
                       const std::uint8_t* data, std::uint64_t length);

    CCfbFileIo& m_io;
    CCfbSectorTable& m_fat;
    CCfbSectorTable& m_miniFat;
    CCfbDirectory& m_directory;
};

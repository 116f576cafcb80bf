#pragma once

#include "compat/cfb/CfbStat.h"
#include "compat/com/HResult.h"

#include <cstdint>
#include <memory>
#include <mutex>

class CCompoundFile;
struct SCfbNode;

// A stream of a compound file, with its own position. Reading past the end is not an
// error (fewer bytes arrive); writing past it grows the stream, zero-filling any gap.
// Streams below 4,096 bytes live in the mini stream and move in and out of it as
// their size crosses that mark. A stream holds at most 2 GB.
class CCfbStream
{
public:
    CCfbStream(std::shared_ptr<CCompoundFile> file, std::shared_ptr<SCfbNode> node, std::uint32_t mode);
    ~CCfbStream();
    CCfbStream(const CCfbStream&) = delete;
    CCfbStream& operator=(const CCfbStream&) = delete;

    HRESULT Read(void* buffer, std::uint32_t cb, std::uint32_t* read);
    HRESULT Write(const void* data, std::uint32_t cb, std::uint32_t* written);
    // origin: STREAM_SEEK_SET, STREAM_SEEK_CUR or STREAM_SEEK_END.
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position);
    HRESULT SetSize(std::uint64_t size);
    HRESULT Stat(SCfbStat& stat);
    HRESULT Commit(std::uint32_t flags);

private:
    std::shared_ptr<CCompoundFile> m_file;
    std::shared_ptr<SCfbNode> m_node;
    std::uint32_t m_mode;
    std::mutex m_positionLock;
    std::uint64_t m_position = 0;
};

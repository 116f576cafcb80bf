#pragma once

#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/tests/MemoryArchiveStream.h"

#include <cstring>
#include <limits>
#include <string>

// The identity plane moved to (x, y, z).
inline VXPlane Translation(float x, float y, float z)
{
    VXPlane plane = IdentityPlane();
    plane.oi = x;
    plane.oj = y;
    plane.ok = z;
    return plane;
}

// Little-endian values in a stream's bytes, for building and checking streams.
template <class T> void AppendValue(std::string& bytes, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
}

template <class T> T ValueAt(const std::string& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A memory stream that refuses to write past a byte limit, as a full disk does.
class CFullArchiveStream : public CMemoryArchiveStream
{
public:
    explicit CFullArchiveStream(std::size_t limit) : m_limit(limit) {}

    HRESULT WriteData(const void* buffer, LONG cb) override
    {
        return Position() + static_cast<std::size_t>(cb) > m_limit
                   ? E_FAIL
                   : CMemoryArchiveStream::WriteData(buffer, cb);
    }

private:
    std::size_t m_limit;
};

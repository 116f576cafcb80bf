#include "compat/cfb/CfbStream.h"

#include "compat/cfb/CfbNode.h"
#include "compat/cfb/CompoundFile.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/HResult.h"

#include <cstdint>

CCfbStream::CCfbStream(std::shared_ptr<CCompoundFile> file, std::shared_ptr<SCfbNode> node,
                       std::uint32_t mode)
    : m_file(std::move(file)), m_node(std::move(node)), m_mode(mode)
{
}

CCfbStream::~CCfbStream()
{
    m_file->CloseElement(*m_node);
}

HRESULT CCfbStream::Read(void* buffer, std::uint32_t cb, std::uint32_t* read)
{
    if (read != nullptr)
    {
        *read = 0;
    }
    if (buffer == nullptr && cb != 0)
    {
        return STG_E_INVALIDPOINTER;
    }
    if ((m_mode & 3u) == STGM_WRITE)
    {
        return STG_E_ACCESSDENIED;
    }
    std::lock_guard lock(m_positionLock);
    std::size_t got = 0;
    const HRESULT hr = m_file->ReadStream(*m_node, m_position, buffer, cb, got);
    m_position += got;
    if (read != nullptr)
    {
        *read = static_cast<std::uint32_t>(got);
    }
    return hr;
}

HRESULT CCfbStream::Write(const void* data, std::uint32_t cb, std::uint32_t* written)
{
    if (written != nullptr)
    {
        *written = 0;
    }
    if (data == nullptr && cb != 0)
    {
        return STG_E_INVALIDPOINTER;
    }
    if ((m_mode & 3u) == STGM_READ)
    {
        return STG_E_ACCESSDENIED;
    }
    std::lock_guard lock(m_positionLock);
    const HRESULT hr = m_file->WriteStream(*m_node, m_position, data, cb);
    if (SUCCEEDED(hr))
    {
        m_position += cb;
        if (written != nullptr)
        {
            *written = cb;
        }
    }
    return hr;
}

HRESULT CCfbStream::Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position)
{
    std::lock_guard lock(m_positionLock);
    std::uint64_t size = 0;
    const HRESULT hr = m_file->StreamSize(*m_node, size);
    if (FAILED(hr))
    {
        return hr;
    }
    std::int64_t base = 0;
    switch (origin)
    {
    case STREAM_SEEK_SET:
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<std::int64_t>(m_position);
        break;
    case STREAM_SEEK_END:
        base = static_cast<std::int64_t>(size);
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // Positions run from 0 to what a 64-bit signed offset holds; before the start is an error.
    if ((move < 0 && base < -move) || (move > 0 && base > INT64_MAX - move))
    {
        return STG_E_INVALIDFUNCTION;
    }
    m_position = static_cast<std::uint64_t>(base + move);
    if (position != nullptr)
    {
        *position = m_position;
    }
    return S_OK;
}

HRESULT CCfbStream::SetSize(std::uint64_t size)
{
    if ((m_mode & 3u) == STGM_READ)
    {
        return STG_E_ACCESSDENIED;
    }
    return m_file->SetStreamSize(*m_node, size);
}

HRESULT CCfbStream::Stat(SCfbStat& stat)
{
    return m_file->Stat(*m_node, stat);
}

HRESULT CCfbStream::Commit(std::uint32_t flags)
{
    return m_file->Commit(*m_node, (flags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE) == 0);
}

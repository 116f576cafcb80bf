#include "device/MemoryPool.h"

#include <new>

namespace
{
constexpr const char* kFile = "MemoryPool";
} // namespace

CMemoryPool::CMemoryPool(std::uint32_t slotCount, std::uint32_t slotSize)
    : m_slotCount(slotCount), m_slotSize(slotSize)
{
}

CMemoryPool::~CMemoryPool() = default;

std::uint8_t* CMemoryPool::Allocate(std::uint32_t& index)
{
    if (m_full.load())
    {
        return nullptr;
    }
    try
    {
        std::lock_guard<std::mutex> guard(m_lock);
        InitializeLocked();
        std::uint32_t slot = 0;
        while (slot < m_slotCount && m_free[slot] == 0)
        {
            ++slot;
        }
        // Two threads allocating at once can both pass the full flag; the second finds nothing.
        if (slot == m_slotCount)
        {
            m_full = true;
            return nullptr;
        }
        if (!m_buffers[slot])
        {
            m_buffers[slot].reset(new (std::nothrow) std::uint8_t[m_slotSize]);
            if (!m_buffers[slot])
            {
                throw NewError<CMemoryPoolError>(
                    nullptr, kFile, __LINE__, "Error allocating slot %u of size %u bytes.", slot, m_slotSize);
            }
        }
        m_free[slot] = 0;
        ++m_inUse;
        m_empty = false;
        m_full = m_inUse == m_slotCount;
        index = slot;
        return m_buffers[slot].get();
    }
    catch (...)
    {
        throw WrapCurrentError<CMemoryPoolError>(kFile, __LINE__, "Executing CMemoryPool::Allocate");
    }
}

void CMemoryPool::Free(std::uint32_t index)
{
    if (m_empty.load())
    {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (index >= m_slotCount || m_free.size() <= index)
    {
        return;
    }
    // Counting a free slot twice would hand one buffer to two owners later.
    if (m_free[index] != 0)
    {
        throw NewError<CMemoryPoolError>(nullptr, kFile, __LINE__,
                                         "Slot %u of the memory pool was freed while it was already free.",
                                         index);
    }
    m_free[index] = 1;
    m_full = false;
    --m_inUse;
    m_empty = m_inUse == 0;
}

void CMemoryPool::ReleaseFreeBuffers()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (std::size_t slot = 0; slot < m_free.size(); ++slot)
    {
        if (m_free[slot] != 0)
        {
            m_buffers[slot].reset();
        }
    }
}

std::uint32_t CMemoryPool::GetSlotCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_slotCount;
}

std::uint32_t CMemoryPool::GetInUseCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_inUse;
}

void CMemoryPool::Initialize()
{
    try
    {
        std::lock_guard<std::mutex> guard(m_lock);
        InitializeLocked();
    }
    catch (...)
    {
        throw WrapCurrentError<CMemoryPoolError>(kFile, __LINE__, "Executing CMemoryPool::Initialize");
    }
}

void CMemoryPool::InitializeLocked()
{
    if (m_initialized)
    {
        return;
    }
    m_buffers.resize(m_slotCount);
    m_free.assign(m_slotCount, 1);
    m_initialized = true;
}

void CMemoryPool::Resize(std::uint32_t slotCount)
{
    try
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (slotCount <= m_slotCount)
        {
            return;
        }
        if (m_initialized)
        {
            m_buffers.resize(slotCount);
            m_free.resize(slotCount, 1);
        }
        m_slotCount = slotCount;
        m_full = false;
    }
    catch (...)
    {
        throw WrapCurrentError<CMemoryPoolError>(kFile, __LINE__, "Executing CMemoryPool::Resize");
    }
}

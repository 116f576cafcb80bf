#pragma once

#include "framework/scan_framework/common/IBufferLender.h"
#include "shared/system/Error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

ORVELLE_DECLARE_ERROR(CMemoryPoolError, CError);

// Large byte buffers of one size, handed out by slot index and taken back, so that the image
// pipe's reads never allocate once every slot has its buffer. A slot keeps its buffer when it is
// returned; the lowest free slot is handed out first.
class CMemoryPool : public IBufferLender, public virtual CRefCounted
{
public:
    CMemoryPool(std::uint32_t slotCount, std::uint32_t slotSize);
    ~CMemoryPool() override;

    // The lowest free slot's buffer (allocated on first use) and its index; null when every slot
    // is in use.
    std::uint8_t* Allocate(std::uint32_t& index);
    // Returns a slot. An index past the pool is ignored; a slot that is already free is refused
    // with CMemoryPoolError and nothing changes.
    void Free(std::uint32_t index) override;
    // Deletes the buffers of the free slots.
    void ReleaseFreeBuffers();
    std::uint32_t GetSlotCount() const;
    std::uint32_t GetSlotSize() const { return m_slotSize; }
    bool IsFull() const { return m_full.load(); }
    std::uint32_t GetInUseCount() const;
    void Initialize();
    // Grows the pool to slotCount slots; it never shrinks.
    void Resize(std::uint32_t slotCount);

private:
    void InitializeLocked();

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_buffers;
    std::vector<std::uint8_t> m_free;
    std::uint32_t m_slotCount;
    const std::uint32_t m_slotSize;
    std::atomic<bool> m_full{false};
    std::atomic<bool> m_empty{true};
    std::uint32_t m_inUse = 0;
    bool m_initialized = false;
};

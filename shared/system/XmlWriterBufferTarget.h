#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/system/Error.h"
#include "shared/system/IXmlWriterTarget.h"

#include <cstdint>
#include <memory>

ORVELLE_DECLARE_ERROR(CXmlWriterBufferTargetError, CError);

// Collects an XML writer's bytes in memory. The buffer grows in whole steps of the initial
// capacity; bytes beyond the size hold the filler 0x5A ("Z"). Not thread-safe: its owner locks.
class CXmlWriterBufferTarget : public CRefCounted, public IXmlWriterTarget
{
public:
    static constexpr char kFiller = 0x5A;

    // Never raises: when the buffer cannot be allocated the failure is logged and the target starts
    // with capacity 0.
    explicit CXmlWriterBufferTarget(std::uint32_t initialCapacity);
    ~CXmlWriterBufferTarget() override;

    // Appends; always true. Raises CXmlWriterBufferTargetError when the buffer cannot grow.
    bool WriteBytes(const char* bytes, std::uint32_t count) override;
    // The first GetSize() bytes are the output so far; no terminating zero is added.
    const char* GetBuffer() const;
    std::uint32_t GetSize() const;
    std::uint32_t GetCapacity() const;
    // Refills the whole buffer with the filler and empties it; the capacity stays.
    void Clear();

private:
    std::unique_ptr<char[]> m_buffer;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_size = 0;
    std::uint32_t m_growthStep = 0;
};

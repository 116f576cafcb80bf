#pragma once

#include "compat/Export.h"
#include "framework/scan_framework/common/IRawImageData.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>

class CMemoryPool;

// The bounded first-in-first-out list of frames between the image pipe's read thread and the
// frames' consumer.
class ORVELLE_API IImageDataListener : public virtual IRefCounted
{
public:
    // The oldest frame, waiting up to the time-out; empty when none came.
    virtual CRefPtr<IRawImageData> GetImage(std::int32_t timeoutMs) = 0;
    // Appends the frame (dropping the oldest when full) and gives the fill ratio, 0 for a list of
    // ten or fewer frames.
    virtual float GiveImage(const CRefPtr<IRawImageData>& image) = 0;
    // Releases every queued frame and lets the pool free its idle buffers.
    virtual void EmptyList() = 0;
    virtual void SetMaxImages(std::uint32_t limit) = 0;
    virtual std::uint32_t GetMaxImages() = 0;
    virtual bool IsProducerActive() = 0;
    virtual void SetProducerActive(bool active) = 0;
    virtual std::uint32_t GetImageCount() = 0;
    virtual std::uint32_t GetDroppedCount() = 0;
    virtual std::uint32_t GetGivenCount() = 0;
    virtual void SetPollPeriod(std::uint32_t ms) = 0;
    virtual void SetMemoryPool(const CRefPtr<CMemoryPool>& pool) = 0;
};

#pragma once

#include "device/IImageDataListener.h"
#include "shared/platform/IPlatformCounter.h"
#include "shared/platform/IPlatformInfiniteLock.h"
#include "shared/system/Error.h"

#include <deque>
#include <memory>

ORVELLE_DECLARE_ERROR(CImageDataListenerError, CError);

// The bounded first-in-first-out list of frames between the image pipe's read thread and the
// frames' consumer: when the consumer falls behind, the oldest frames are dropped, never the
// newest. The list lock guards the list and the counters; a waiting consumer waits on the count of
// frames, outside the lock, so the producer is never held up by it.
class ORVELLE_API CImageDataListener : public IImageDataListener, public virtual CRefCounted
{
public:
    static constexpr std::uint32_t kMinPollPeriod = 15;

    CImageDataListener();
    // Every given frame is passed on to the observer too, after the lock is released.
    explicit CImageDataListener(const CRefPtr<IImageDataListener>& observer);
    ~CImageDataListener() override;

    CRefPtr<IRawImageData> GetImage(std::int32_t timeoutMs) override;
    float GiveImage(const CRefPtr<IRawImageData>& image) override;
    void EmptyList() override;
    void SetMaxImages(std::uint32_t limit) override;
    std::uint32_t GetMaxImages() override;
    bool IsProducerActive() override;
    void SetProducerActive(bool active) override;
    std::uint32_t GetImageCount() override;
    std::uint32_t GetDroppedCount() override;
    std::uint32_t GetGivenCount() override;
    void SetPollPeriod(std::uint32_t ms) override;
    std::uint32_t GetPollPeriod() const { return m_pollPeriod; }
    void SetMemoryPool(const CRefPtr<CMemoryPool>& pool) override;

    // The image limit for the free physical memory in bytes: about one frame per 6 MB below
    // 512 MB, per 4.5 MB up to 1 GB and per 3.75 MB above.
    static std::uint32_t ImageLimitFor(std::uint64_t freeBytes);

private:
    void Construct();

    std::deque<CRefPtr<IRawImageData>> m_images;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
    std::unique_ptr<IPlatformCounter> m_available;
    std::uint32_t m_limit = 10;
    bool m_producerActive = true;
    CRefPtr<IImageDataListener> m_observer;
    std::uint32_t m_dropped = 0;
    std::uint32_t m_given = 0;
    std::uint32_t m_pollPeriod = kMinPollPeriod;
    CRefPtr<CMemoryPool> m_pool;
};

#include "device/ImageDataListener.h"

#include "device/MemoryPool.h"
#include "shared/platform/IPlatformSystemInfo.h"
#include "shared/platform/PlatformFactory.h"
#include "shared/system/LocalLock.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>

namespace
{
constexpr const char* kFile = "ImageDataListener";

[[noreturn]] void Wrap(int line, const char* context)
{
    throw WrapCurrentError<CImageDataListenerError>(kFile, line, context, EComText::Append,
                                                    EUnknownText::Long);
}

std::uint64_t FreePhysicalBytes(IPlatformFactory& factory)
{
    CRefPtr<IPlatformSystemInfo> info = factory.CreateSystemInfo();
    if (!info)
    {
        return 0;
    }
    std::uint32_t total = 0, available = 0, totalVirtual = 0, availableVirtual = 0;
    info->GetMemoryStatus(total, available, totalVirtual, availableVirtual);
    return std::uint64_t{available} * 1024u;
}
} // namespace

std::uint32_t CImageDataListener::ImageLimitFor(std::uint64_t freeBytes)
{
    const std::uint64_t m = freeBytes / (1u << 20) + 1;
    std::uint64_t extra = 0;
    if (m < 512)
    {
        extra = (m / 2) / 3;
    }
    else if (m < 1024)
    {
        extra = (2 * m / 3) / 3;
    }
    else
    {
        extra = (8 * m / 10) / 3;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(10 + extra, 0xFFFFFFFFu));
}

CImageDataListener::CImageDataListener()
{
    Construct();
}

CImageDataListener::CImageDataListener(const CRefPtr<IImageDataListener>& observer) : m_observer(observer)
{
    Construct();
}

void CImageDataListener::Construct()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
        if (!factory)
        {
            factory = CPlatformFactory::GetCurrentOrSingleton();
        }
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        m_limit = ImageLimitFor(FreePhysicalBytes(*factory));
        m_available = factory->CreateCounter();
        VALIDATE_POINTER_VX_v2(m_available.get(), 1);
        m_available->SetCounter(0);
        m_lock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CImageDataListenerError>(
            kFile, __LINE__, "Constructing a CImageDataListener", EComText::Append, EUnknownText::Long));
    }
}

CImageDataListener::~CImageDataListener() = default;

CRefPtr<IRawImageData> CImageDataListener::GetImage(std::int32_t timeoutMs)
{
    try
    {
        // A listener whose counter or lock could not be made never hands out a frame.
        if (!m_available || !m_lock)
        {
            return nullptr;
        }
        static_cast<void>(m_available->WaitForCondition(0, eCounterGreater, timeoutMs));
        CLocalLock lock(m_lock.get());
        if (m_images.empty())
        {
            return nullptr;
        }
        CRefPtr<IRawImageData> image = std::move(m_images.front());
        m_images.pop_front();
        m_available->DecrementCounter(1);
        return image;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CImageDataListener::GetImage()");
    }
}

float CImageDataListener::GiveImage(const CRefPtr<IRawImageData>& image)
{
    try
    {
        float ratio = 0.0f;
        {
            CLocalLock lock(m_lock.get());
            ++m_given;
            m_producerActive = true;
            if (m_images.size() > m_limit)
            {
                m_images.pop_front();
                m_available->DecrementCounter(1);
                ++m_dropped;
            }
            m_images.push_back(image);
            m_available->IncrementCounter(1);
            ratio = m_limit < 10 ? 0.0f : static_cast<float>(m_images.size()) / static_cast<float>(m_limit);
        }
        if (m_observer)
        {
            static_cast<void>(m_observer->GiveImage(image));
        }
        return ratio;
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CImageDataListener::GiveImage()");
    }
}

void CImageDataListener::EmptyList()
{
    try
    {
        CLocalLock lock(m_lock.get());
        while (!m_images.empty())
        {
            m_images.pop_front();
            m_available->DecrementCounter(1);
        }
        m_dropped = 0;
        m_given = 0;
        if (m_pool)
        {
            m_pool->ReleaseFreeBuffers();
        }
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CImageDataListener::EmptyList()");
    }
}

bool CImageDataListener::IsProducerActive()
{
    try
    {
        CLocalLock lock(m_lock.get());
        return m_producerActive || !m_images.empty();
    }
    catch (...)
    {
        Wrap(__LINE__, "Executing CImageDataListener::IsProducerActive()");
    }
}

void CImageDataListener::SetMaxImages(std::uint32_t limit)
{
    CLocalLock lock(m_lock.get());
    m_limit = limit;
}

std::uint32_t CImageDataListener::GetMaxImages()
{
    CLocalLock lock(m_lock.get());
    return m_limit;
}

void CImageDataListener::SetProducerActive(bool active)
{
    CLocalLock lock(m_lock.get());
    m_producerActive = active;
}

std::uint32_t CImageDataListener::GetImageCount()
{
    CLocalLock lock(m_lock.get());
    return static_cast<std::uint32_t>(m_images.size());
}

std::uint32_t CImageDataListener::GetDroppedCount()
{
    CLocalLock lock(m_lock.get());
    return m_dropped;
}

std::uint32_t CImageDataListener::GetGivenCount()
{
    CLocalLock lock(m_lock.get());
    return m_given;
}

void CImageDataListener::SetPollPeriod(std::uint32_t ms)
{
    m_pollPeriod = std::max(ms, kMinPollPeriod);
}

void CImageDataListener::SetMemoryPool(const CRefPtr<CMemoryPool>& pool)
{
    CLocalLock lock(m_lock.get());
    m_pool = pool;
}

#include "framework/ui_framework/ProducerConsumer.h"

#include "shared/platform/PlatformFactory.h"
#include "shared/system/LocalLock.h"
#include "shared/system/ValidatePointer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
constexpr const char* kFile = "ProducerConsumer";
// How long Stop gives each waiting consumer to leave.
constexpr std::int32_t kStopWaitMs = 2000;

// Counts the calling thread as a waiting consumer for as long as it is inside Consume.
class CWaitingConsumer
{
public:
    explicit CWaitingConsumer(IPlatformCounter& counter) : m_counter(counter)
    {
        m_counter.IncrementCounter(1);
    }
    CWaitingConsumer(const CWaitingConsumer&) = delete;
    CWaitingConsumer& operator=(const CWaitingConsumer&) = delete;
    ~CWaitingConsumer()
    {
        try
        {
            m_counter.DecrementCounter(1);
        }
        catch (...)
        {
            CError::LogAndDelete(WrapCurrentError<CProducerConsumerError>(
                kFile, __LINE__, "Leaving CProducerConsumer::Consume"));
        }
    }

private:
    IPlatformCounter& m_counter;
};

// Milliseconds left until the deadline, for a platform wait; never negative.
std::int32_t RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    // Rounded up, so that the wait does not end before the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<std::int32_t>(std::max<decltype(left)>(left, 0));
}
} // namespace

CProducerConsumer<IRefCounted>::CProducerConsumer()
{
    try
    {
        m_items = std::make_unique<std::deque<CRefPtr<IRefCounted>>>();
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
        VALIDATE_POINTER_VX_v2(factory.Get(), 1);
        m_lock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
        m_dataEvent = factory->CreateEvent();
        VALIDATE_POINTER_VX_v2(m_dataEvent.get(), 1);
        m_waitingConsumers = factory->CreateCounter();
        VALIDATE_POINTER_VX_v2(m_waitingConsumers.get(), 1);
        m_stopped = factory->CreateBoolCounter();
        VALIDATE_POINTER_VX_v2(m_stopped.get(), 1);
        m_stopped->Set(false);
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CProducerConsumerError>(kFile, __LINE__, "Constructing CProducerConsumer"));
    }
}

CProducerConsumer<IRefCounted>::~CProducerConsumer()
{
    try
    {
        Stop();
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CProducerConsumerError>(kFile, __LINE__, "Destroying CProducerConsumer"));
    }
}

void CProducerConsumer<IRefCounted>::Produce(const CRefPtr<IRefCounted>& item, bool atFront)
{
    try
    {
        try
        {
            VALIDATE_POINTER_VX_v2(m_items.get(), 1);
            VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
            VALIDATE_POINTER_VX_v2(m_dataEvent.get(), 1);
            VALIDATE_POINTER_VX_v2(m_stopped.get(), 1);
        }
        catch (CError* cause)
        {
            throw NewError<CProducerConsumerError>(cause, kFile, __LINE__, "%s",
                                                   "Invalid internal member data detected in "
                                                   "CProducerConsumer::Produce.");
        }
        CLocalLock lock(m_lock.get());
        // Read under the lock: Stop sets the flag before it clears the list, so an item either
        // arrives before the clearing or is refused.
        if (item && m_stopped->Get())
        {
            return;
        }
        if (atFront)
        {
            m_items->push_front(item);
        }
        else
        {
            m_items->push_back(item);
        }
        m_dataEvent->Set();
    }
    catch (...)
    {
        throw WrapCurrentError<CProducerConsumerError>(kFile, __LINE__, "Producing data");
    }
}

CRefPtr<IRefCounted> CProducerConsumer<IRefCounted>::Consume()
{
    return ConsumeWithin(PLATFORM_WAIT_INFINITE, nullptr);
}

CRefPtr<IRefCounted> CProducerConsumer<IRefCounted>::Consume(std::int32_t timeoutMs, bool& timedOut)
{
    return ConsumeWithin(timeoutMs, &timedOut);
}

CRefPtr<IRefCounted> CProducerConsumer<IRefCounted>::ConsumeWithin(std::int32_t timeoutMs, bool* timedOut)
{
    if (timedOut)
    {
        *timedOut = false;
    }
    try
    {
        VALIDATE_POINTER_VX_v2(m_items.get(), 1);
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
        VALIDATE_POINTER_VX_v2(m_dataEvent.get(), 1);
        VALIDATE_POINTER_VX_v2(m_stopped.get(), 1);
        VALIDATE_POINTER_VX_v2(m_waitingConsumers.get(), 1);
    }
    catch (CError* cause)
    {
        throw NewError<CProducerConsumerError>(cause, kFile, __LINE__, "%s",
                                               "Invalid internal member data detected in "
                                               "CProducerConsumer::Consume.");
    }
    try
    {
        // Counted on every way out, errors included, so that Stop never waits for a consumer that
        // has left.
        CWaitingConsumer waiting(*m_waitingConsumers);
        const bool bounded = timeoutMs >= 0;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
        // The first wait returns at once, so the list is looked at before blocking.
        m_dataEvent->Set();
        for (;;)
        {
            if (!m_dataEvent->Wait(bounded ? RemainingMs(deadline) : PLATFORM_WAIT_INFINITE))
            {
                if (!bounded || std::chrono::steady_clock::now() < deadline)
                {
                    continue;
                }
                // Nothing was produced since the event was last reset, so the list is empty.
                if (timedOut)
                {
                    *timedOut = true;
                }
                return {};
            }
            {
                CLocalLock lock(m_lock.get());
                if (!m_items->empty())
                {
                    CRefPtr<IRefCounted> item = std::move(m_items->front());
                    m_items->pop_front();
                    // Left set while items remain: a consumer that has not yet woken would
                    // otherwise sleep on past them.
                    if (m_items->empty())
                    {
                        m_dataEvent->Reset();
                    }
                    return item;
                }
                // Reset only under the lock with the list empty: an insertion after this sets it
                // again, so no item is slept past.
                m_dataEvent->Reset();
            }
            if (m_stopped->Get())
            {
                return {};
            }
        }
    }
    catch (...)
    {
        throw WrapCurrentError<CProducerConsumerError>(kFile, __LINE__, "Error consuming data");
    }
}

bool CProducerConsumer<IRefCounted>::Clear()
{
    try
    {
        VALIDATE_POINTER_VX_v2(m_items.get(), 1);
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
        VALIDATE_POINTER_VX_v2(m_dataEvent.get(), 1);
        // The items' references are given back after the lock is left: an item's destruction may
        // use this queue.
        std::deque<CRefPtr<IRefCounted>> removed;
        {
            CLocalLock lock(m_lock.get());
            removed.swap(*m_items);
        }
        m_dataEvent->Set();
        return !removed.empty();
    }
    catch (...)
    {
        throw WrapCurrentError<CProducerConsumerError>(kFile, __LINE__, "Clearing a ProducerConsumer");
    }
}

void CProducerConsumer<IRefCounted>::Stop()
{
    // A queue that lacks members (its construction was reported) stops as far as it can.
    if (m_stopped)
    {
        m_stopped->Set(true);
    }
    if (!m_items || !m_lock || !m_dataEvent)
    {
        return;
    }
    // Setting the event here already lets every waiting consumer find the list empty and leave.
    Clear();
    if (!m_waitingConsumers)
    {
        return;
    }
    std::int32_t current = m_waitingConsumers->GetCounter();
    // One empty item per consumer that was waiting, and up to 2 s for one of them to leave; no
    // further round once none is left, as there is nobody to wait for.
    for (std::int32_t round = current; round > 0 && current > 0; --round)
    {
        Produce(CRefPtr<IRefCounted>(), false);
        std::this_thread::yield();
        // Met or timed out, the next round starts from the count as it now is.
        m_waitingConsumers->WaitForCondition(current - 1, eCounterLessOrEqual, kStopWaitMs);
        current = m_waitingConsumers->GetCounter();
    }
}

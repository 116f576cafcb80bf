#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>

class IBoolPlatformCounter;
class IPlatformCounter;
class IPlatformInfiniteLock;
class IPlatformTrigger;

ORVELLE_DECLARE_ERROR(CProducerConsumerError, CError);

// The hand-over queue between threads: any number of producers append reference-counted items,
// consumers block until one arrives. Unbounded; producers only ever wait for one insertion.
//
// An empty item is an item like any other: it wakes one consumer, whose Consume returns an empty
// pointer. The consumers of this system take it as the signal to end their loop.
//
// Stopping is final: a stopped queue drops what it holds and every non-empty item produced later,
// and its Consume returns an empty pointer instead of blocking. The owner holds the queue by value
// or unique_ptr and ends its consumer threads before destroying it.
template <class T> class CProducerConsumer;

// The queue itself, over items seen as IRefCounted; CProducerConsumer<T> is its typed view.
template <> class CProducerConsumer<IRefCounted>
{
public:
    // Never raises: a member that could not be created is reported, and the operations that need
    // it raise CProducerConsumerError.
    CProducerConsumer();
    CProducerConsumer(const CProducerConsumer&) = delete;
    CProducerConsumer& operator=(const CProducerConsumer&) = delete;
    // Stops the queue (Stop) and gives back the references of the items still in it.
    ~CProducerConsumer();

    // Adds the item at the back, or at the front when atFront is set.
    void Produce(const CRefPtr<IRefCounted>& item, bool atFront = false);
    // Blocks until an item is there and returns it: an empty pointer for an empty item, or once
    // the queue is stopped and has nothing left. Waits without limit: for consumer loops whose
    // owner ends them with an empty item or Stop.
    CRefPtr<IRefCounted> Consume();
    // As Consume, for at most timeoutMs (negative: without limit). timedOut tells a time-out from an
    // empty item; an item produced as the time passes stays queued for the next call.
    CRefPtr<IRefCounted> Consume(std::int32_t timeoutMs, bool& timedOut);
    // Removes every item; true when there was at least one.
    bool Clear();
    // Drops every queued item and lets each waiting consumer leave with an empty pointer, giving
    // each up to 2 s to do so.
    void Stop();

private:
    CRefPtr<IRefCounted> ConsumeWithin(std::int32_t timeoutMs, bool* timedOut);

    std::unique_ptr<std::deque<CRefPtr<IRefCounted>>> m_items;
    // Guards m_items.
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
    // Manual reset; set while items may be waiting.
    std::unique_ptr<IPlatformTrigger> m_dataEvent;
    std::unique_ptr<IBoolPlatformCounter> m_stopped;
    // Threads inside Consume; Stop waits on it.
    std::unique_ptr<IPlatformCounter> m_waitingConsumers;
};

template <class T> class CProducerConsumer
{
    static_assert(std::is_base_of_v<IRefCounted, T>, "queue items must be reference counted");

public:
    CProducerConsumer() = default;
    CProducerConsumer(const CProducerConsumer&) = delete;
    CProducerConsumer& operator=(const CProducerConsumer&) = delete;
    ~CProducerConsumer() = default;

    void Produce(const CRefPtr<T>& item, bool atFront = false)
    {
        m_queue.Produce(CRefPtr<IRefCounted>(item), atFront);
    }
    CRefPtr<T> Consume() { return Typed(m_queue.Consume()); }
    CRefPtr<T> Consume(std::int32_t timeoutMs, bool& timedOut)
    {
        return Typed(m_queue.Consume(timeoutMs, timedOut));
    }
    bool Clear() { return m_queue.Clear(); }
    void Stop() { m_queue.Stop(); }

private:
    // Only items of type T enter the queue, so the cast back always finds one.
    static CRefPtr<T> Typed(const CRefPtr<IRefCounted>& item)
    {
        return item ? CRefPtr<T>::FromBorrowed(dynamic_cast<T*>(item.Get())) : CRefPtr<T>();
    }

    CProducerConsumer<IRefCounted> m_queue;
};

#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/system/ValidatePointer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A controller's reference to its scanner part. The operations that must reach a moving part from
// another thread (stop, wait, shutdown) take no controller lock, so the reference itself is
// guarded here, for the moment of a copy only and never over a device exchange.
template <class Part> class CPartHolder
{
public:
    CRefPtr<Part> Get() const
    {
        std::lock_guard<std::mutex> guard(m_guard);
        return m_part;
    }
    // The part, or the null-pointer error.
    CRefPtr<Part> Checked() const
    {
        CRefPtr<Part> part = Get();
        ThrowIfNull(part.Get());
        return part;
    }
    void Set(const CRefPtr<Part>& part)
    {
        std::lock_guard<std::mutex> guard(m_guard);
        m_part = part;
    }

private:
    mutable std::mutex m_guard;
    CRefPtr<Part> m_part;
};

// The absolute move in steps of the motion controllers: steps -1 finds home, the speed then unused.
// With a stop request, the request is cleared first and tested again just before the move starts,
// so that a stop from another thread in between cancels the move.
template <class Part>
void StartAbsoluteMove(const CPartHolder<Part>& holder, std::atomic<bool>* stopRequested, std::int32_t steps,
                       std::int32_t speed)
{
    if (stopRequested)
    {
        *stopRequested = false;
    }
    CRefPtr<Part> part = holder.Checked();
    if (stopRequested && *stopRequested)
    {
        return;
    }
    if (steps == -1)
    {
        part->Locate();
        return;
    }
    part->GoAbsolute(steps, static_cast<std::uint32_t>(speed));
}

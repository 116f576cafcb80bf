#pragma once

#include "framework/ui_framework/RefCounted.h"
#include "shared/platform/IPlatformTrigger.h"

#include <cstdint>
#include <memory>

// One waiter's condition on a counter: shared by the waiter and the counter's list of conditions.
class CPlatformCounterCondition : public CRefCounted
{
public:
    CPlatformCounterCondition(std::int32_t target, std::int32_t kind);

    // When the value meets the condition: records it as met value, sets the trigger, returns true.
    bool EvaluateCondition(std::int32_t value);
    // True when the condition was met within the time-out.
    bool Wait(std::int32_t timeoutMs);
    // 0 until the condition is met.
    std::int32_t GetMetValue() const { return m_metValue; }

private:
    std::int32_t m_target;
    std::int32_t m_kind;
    // Written under the counter's lock before the trigger is set; read by the waiter after it.
    std::int32_t m_metValue = 0;
    std::unique_ptr<IPlatformTrigger> m_trigger;
};

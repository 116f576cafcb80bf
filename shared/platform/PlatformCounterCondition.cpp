#include "shared/platform/PlatformCounterCondition.h"

#include "shared/platform/IPlatformCounter.h"
#include "shared/platform/PlatformCounterError.h"
#include "shared/platform/PlatformFactory.h"

CPlatformCounterCondition::CPlatformCounterCondition(std::int32_t target, std::int32_t kind)
    : m_target(target), m_kind(kind)
{
    try
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
        m_trigger = factory->CreateEvent();
        VALIDATE_POINTER_VX_v2(m_trigger.get(), 1);
        m_trigger->Reset();
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CError>("PlatformCounterCondition", __LINE__,
                                     "Error occurred in the constructor of the CPlatformCounterCondition"));
    }
}

bool CPlatformCounterCondition::EvaluateCondition(std::int32_t value)
{
    // Compared as unsigned so that negative kinds are refused too.
    if (static_cast<std::uint32_t>(m_kind) > static_cast<std::uint32_t>(eCounterGreaterToo))
    {
        throw NewError<CPlatformCounterError>(
            nullptr, "PlatformCounterCondition", __LINE__,
            "Invalid Counter Wait Condition encounterd while determining if the condition is met.");
    }
    bool met = false;
    switch (m_kind)
    {
    case eCounterEqual:
        met = value == m_target;
        break;
    case eCounterLess:
        met = value < m_target;
        break;
    case eCounterLessOrEqual:
        met = value <= m_target;
        break;
    default:
        met = value > m_target;
        break;
    }
    if (!met)
    {
        return false;
    }
    try
    {
        m_metValue = value;
        VALIDATE_POINTER_VX_v2(m_trigger.get(), 1);
        m_trigger->Set();
    }
    catch (...)
    {
        throw WrapCurrentError<CPlatformCounterError>(
            "PlatformCounterCondition", __LINE__, "Executing CPlatformCounterCondition::EvaluateCondition()");
    }
    return true;
}

bool CPlatformCounterCondition::Wait(std::int32_t timeoutMs)
{
    VALIDATE_POINTER_VX_v2(m_trigger.get(), 1);
    return m_trigger->Wait(timeoutMs);
}

#include "shared/platform/PlatformCounter.h"

#include "shared/platform/PlatformCounterError.h"
#include "shared/platform/PlatformFactory.h"

#include <algorithm>
#include <string>

namespace
{
// Holds the counter's lock for one operation, however it ends.
class CCounterGuard
{
public:
    explicit CCounterGuard(IPlatformLock* lock) : m_lock(lock)
    {
        VALIDATE_POINTER_VX_v2(m_lock, 1);
        m_lock->Lock(PLATFORM_WAIT_INFINITE);
    }
    CCounterGuard(const CCounterGuard&) = delete;
    CCounterGuard& operator=(const CCounterGuard&) = delete;
    ~CCounterGuard()
    {
        try
        {
            m_lock->Unlock();
        }
        catch (...)
        {
            DiscardCurrentError();
        }
    }

private:
    IPlatformLock* m_lock;
};

// Wrapping with 32-bit two's complement arithmetic, as the counter always has.
std::int32_t Wrapped(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
} // namespace

CPlatformCounter::CPlatformCounter()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
        m_lock = factory->CreateMutex();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        CError::LogAndDelete(WrapCurrentError<CError>(
            "PlatformCounter", __LINE__, "Error occurred in the constructor of the PlatformCounter"));
    }
}

CPlatformCounter::~CPlatformCounter() = default;

std::int32_t CPlatformCounter::ChangeTo(std::int32_t value)
{
    m_value = value;
    // One change signals at most one condition: the first registered one it meets.
    for (auto it = m_conditions.begin(); it != m_conditions.end(); ++it)
    {
        if ((*it)->EvaluateCondition(m_value))
        {
            m_conditions.erase(it);
            break;
        }
    }
    return m_value;
}

std::int32_t CPlatformCounter::IncrementCounter(std::int32_t amount)
{
    try
    {
        CCounterGuard guard(m_lock.get());
        return ChangeTo(Wrapped(std::int64_t{m_value} + amount));
    }
    catch (...)
    {
        const std::string message =
            FormatText("Tried to increment the counter by %d in method IncrementCounter()", amount);
        throw WrapCurrentError<CPlatformCounterError>("PlatformCounter", __LINE__, message.c_str());
    }
}

std::int32_t CPlatformCounter::DecrementCounter(std::int32_t amount)
{
    try
    {
        CCounterGuard guard(m_lock.get());
        return ChangeTo(Wrapped(std::int64_t{m_value} - amount));
    }
    catch (...)
    {
        const std::string message =
            FormatText("Tried to decrement the counter by %d in method DecrementCounter()", amount);
        throw WrapCurrentError<CPlatformCounterError>("PlatformCounter", __LINE__, message.c_str());
    }
}

std::int32_t CPlatformCounter::WaitForCondition(std::int32_t target, std::int32_t kind,
                                                std::int32_t timeoutMs, bool* timedOut)
{
    if (timedOut)
    {
        *timedOut = false;
    }
    try
    {
        CRefPtr<CPlatformCounterCondition> condition = new CPlatformCounterCondition(target, kind);
        {
            CCounterGuard guard(m_lock.get());
            if (condition->EvaluateCondition(m_value))
            {
                return condition->GetMetValue();
            }
            m_conditions.push_back(condition);
        }
        // A change between registration and this wait is not lost: the trigger stays set.
        if (condition->Wait(timeoutMs))
        {
            return condition->GetMetValue();
        }
        CCounterGuard guard(m_lock.get());
        auto registered = std::find(m_conditions.begin(), m_conditions.end(), condition);
        if (registered == m_conditions.end())
        {
            // Met just as the time-out passed: the change that removed it counts.
            return condition->GetMetValue();
        }
        // Left registered, the condition would swallow the next change that meets it while
        // the waiters behind it kept sleeping.
        m_conditions.erase(registered);
        if (timedOut)
        {
            *timedOut = true;
        }
        return 0;
    }
    catch (CError* cause)
    {
        throw NewError<CPlatformCounterError>(cause, "PlatformCounter", __LINE__,
                                              "Error occurred waiting for a condition.");
    }
    catch (...)
    {
        throw NewError<CPlatformCounterError>(nullptr, "PlatformCounter", __LINE__,
                                              "Uknown (...) error occurred waiting for a condition.");
    }
}

std::int32_t CPlatformCounter::GetCounter()
{
    try
    {
        CCounterGuard guard(m_lock.get());
        return m_value;
    }
    catch (...)
    {
        throw WrapCurrentError<CPlatformCounterError>("PlatformCounter", __LINE__,
                                                      "Tried to get the counter value.");
    }
}

void CPlatformCounter::SetCounter(std::int32_t value)
{
    try
    {
        CCounterGuard guard(m_lock.get());
        m_value = value;
    }
    catch (...)
    {
        throw WrapCurrentError<CPlatformCounterError>("PlatformCounter", __LINE__,
                                                      "Tried to set the counter value.");
    }
}

std::size_t CPlatformCounter::GetWaiterCount()
{
    CCounterGuard guard(m_lock.get());
    return m_conditions.size();
}

#pragma once

#include "framework/ui_framework/RefPtr.h"
#include "shared/platform/IPlatformCounter.h"
#include "shared/platform/IPlatformLock.h"
#include "shared/platform/PlatformCounterCondition.h"

#include <memory>
#include <vector>

class CPlatformCounter : public IPlatformCounter
{
public:
    CPlatformCounter();
    CPlatformCounter(const CPlatformCounter&) = delete;
    CPlatformCounter& operator=(const CPlatformCounter&) = delete;
    ~CPlatformCounter() override;

    std::int32_t IncrementCounter(std::int32_t amount) override;
    std::int32_t DecrementCounter(std::int32_t amount) override;
    std::int32_t WaitForCondition(std::int32_t target, std::int32_t kind, std::int32_t timeoutMs,
                                  bool* timedOut = nullptr) override;
    std::int32_t GetCounter() override;
    void SetCounter(std::int32_t value) override;

    // How many waiters are registered: for diagnostics and tests.
    std::size_t GetWaiterCount();

private:
    // Under the lock: stores the value and signals the first registered condition it meets.
    std::int32_t ChangeTo(std::int32_t value);

    std::int32_t m_value = 0;
    // Guards the value and the conditions; always taken without time-out.
    std::unique_ptr<IPlatformLock> m_lock;
    // In order of registration.
    std::vector<CRefPtr<CPlatformCounterCondition>> m_conditions;
};

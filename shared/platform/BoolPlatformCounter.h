#pragma once

#include "shared/platform/IBoolPlatformCounter.h"
#include "shared/platform/IPlatformInfiniteLock.h"

#include <memory>

class CBoolPlatformCounter : public IBoolPlatformCounter
{
public:
    CBoolPlatformCounter();
    CBoolPlatformCounter(const CBoolPlatformCounter&) = delete;
    CBoolPlatformCounter& operator=(const CBoolPlatformCounter&) = delete;
    ~CBoolPlatformCounter() override;

    void Set(bool flag) override;
    bool Get() override;

private:
    bool m_flag = false;
    std::unique_ptr<IPlatformInfiniteLock> m_lock;
};

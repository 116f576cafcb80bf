#include "shared/platform/BoolPlatformCounter.h"

#include "shared/platform/PlatformFactory.h"

CBoolPlatformCounter::CBoolPlatformCounter()
{
    try
    {
        CRefPtr<IPlatformFactory> factory = CPlatformFactory::GetSingleton();
        m_lock = factory->CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CError>("BoolPlatformCounter", __LINE__,
                                     "Error occurred in the constructor of the CBoolPlatformCounter"));
    }
}

CBoolPlatformCounter::~CBoolPlatformCounter() = default;

void CBoolPlatformCounter::Set(bool flag)
{
    VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    m_lock->Lock();
    m_flag = flag;
    m_lock->Unlock();
}

bool CBoolPlatformCounter::Get()
{
    VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    m_lock->Lock();
    const bool flag = m_flag;
    m_lock->Unlock();
    return flag;
}

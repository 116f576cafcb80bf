#include "shared/platform/PlatformFactory.h"

#include "shared/platform/BoolPlatformCounter.h"
#include "shared/platform/IPlatformHttp.h"
#include "shared/platform/PlatformCounter.h"
#include "shared/platform/PlatformFactoryError.h"
#include "shared/platform/Win32DateTime.h"
#include "shared/platform/Win32Event.h"
#include "shared/platform/Win32FileManager.h"
#include "shared/platform/Win32InfiniteLock.h"
#include "shared/platform/Win32InstanceTrigger.h"
#include "shared/platform/Win32Mutex.h"
#include "shared/platform/Win32Registry.h"
#include "shared/platform/Win32SystemInfo.h"
#include "shared/platform/Win32Thread.h"
#include "shared/system/IText.h"
#include "shared/system/SystemHelpers.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <sys/random.h>

namespace
{
// Module-wide, like the factory itself: every module numbers its own threads from 0.
std::atomic<std::int32_t> g_nextThreadNumber{0};

// Holds the factory's lock when there is one; the factory works on without it otherwise.
class CFactoryGuard
{
public:
    explicit CFactoryGuard(IPlatformInfiniteLock* lock) : m_lock(lock)
    {
        if (m_lock)
        {
            m_lock->Lock();
        }
    }
    CFactoryGuard(const CFactoryGuard&) = delete;
    CFactoryGuard& operator=(const CFactoryGuard&) = delete;
    ~CFactoryGuard()
    {
        if (m_lock)
        {
            m_lock->Unlock();
        }
    }

private:
    IPlatformInfiniteLock* m_lock;
};

// Plain objects: null when memory runs out.
template <class Interface, class Implementation> std::unique_ptr<Interface> MakeOwned()
{
    return std::unique_ptr<Interface>(new (std::nothrow) Implementation());
}

bool FillRandom(std::uint8_t* bytes, std::size_t count)
{
    std::size_t filled = 0;
    while (filled < count)
    {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace

CRefPtr<IPlatformFactory> CPlatformFactory::GetCurrentOrSingleton()
{
    CRefPtr<IPlatformFactory> factory = SystemGetPlatformFactory();
    if (!factory)
    {
        factory = GetSingleton();
    }
    return factory;
}

CPlatformFactory::CPlatformFactory()
{
    try
    {
        SetName("Platform Factory");
        m_lock = CreateInfiniteLock();
        VALIDATE_POINTER_VX_v2(m_lock.get(), 1);
    }
    catch (...)
    {
        CError::LogAndDelete(
            WrapCurrentError<CError>("PlatformFactory", __LINE__, "Tried to create platform factory"));
    }
}

CPlatformFactory::~CPlatformFactory() = default;

std::unique_ptr<IPlatformTrigger> CPlatformFactory::CreateEvent()
{
    return MakeOwned<IPlatformTrigger, CWin32Event>();
}

std::unique_ptr<IPlatformInstanceTrigger> CPlatformFactory::CreateInstanceTrigger()
{
    return MakeOwned<IPlatformInstanceTrigger, CWin32InstanceTrigger>();
}

std::unique_ptr<IPlatformLock> CPlatformFactory::CreateMutex()
{
    return MakeOwned<IPlatformLock, CWin32Mutex>();
}

std::unique_ptr<IPlatformInfiniteLock> CPlatformFactory::CreateInfiniteLock()
{
    return MakeOwned<IPlatformInfiniteLock, CWin32InfiniteLock>();
}

std::unique_ptr<IPlatformCounter> CPlatformFactory::CreateCounter()
{
    return MakeOwned<IPlatformCounter, CPlatformCounter>();
}

std::unique_ptr<IBoolPlatformCounter> CPlatformFactory::CreateBoolCounter()
{
    return MakeOwned<IBoolPlatformCounter, CBoolPlatformCounter>();
}

IPlatformThread* CPlatformFactory::CreateThread()
{
    CFactoryGuard guard(m_lock.get());
    const std::int32_t number = g_nextThreadNumber.fetch_add(1);
    return new (std::nothrow) CWin32Thread(number);
}

IPlatformFileManager* CPlatformFactory::CreateFileManager()
{
    CFactoryGuard guard(m_lock.get());
    return new (std::nothrow) CWin32FileManager();
}

void CPlatformFactory::CreateGuid(IText& text)
{
    try
    {
        std::uint8_t bytes[16] = {};
        if (!FillRandom(bytes, sizeof bytes))
        {
            throw NewError<CPlatformFactoryError>(nullptr, "PlatformFactory", __LINE__,
                                                  "Calling CoCreateGuid on the operating system failed.");
        }
        // A random (version 4, RFC 4122 variant) GUID, as the system's generator makes them.
        bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
        bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
        const std::uint32_t data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                    (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
        const unsigned data2 = (unsigned{bytes[4]} << 8) | unsigned{bytes[5]};
        const unsigned data3 = (unsigned{bytes[6]} << 8) | unsigned{bytes[7]};
        text.Format("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", data1, data2, data3, bytes[8],
                    bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    }
    catch (...)
    {
        throw WrapCurrentError<CError>("PlatformFactory", __LINE__,
                                       "Error in method CPlatformFactory::CreateGuid()", EComText::Append,
                                       EUnknownText::Short);
    }
}

IPlatformDateTime* CPlatformFactory::CreateDateTime()
{
    return new (std::nothrow) CWin32DateTime();
}

IPlatformRegistry* CPlatformFactory::CreateRegistry()
{
    return new (std::nothrow) CWin32Registry();
}

IPlatformSystemInfo* CPlatformFactory::CreateSystemInfo()
{
    return new (std::nothrow) CWin32SystemInfo();
}

IPlatformHttp* CPlatformFactory::CreateHttp()
{
    CRefPtr<IPlatformWebFactory> webFactory;
    {
        std::lock_guard<std::mutex> guard(m_webFactoryGuard);
        webFactory = m_webFactory;
    }
    return webFactory ? webFactory->CreateHttp() : nullptr;
}

void CPlatformFactory::SetWebFactory(IPlatformWebFactory* webFactory)
{
    CRefPtr<IPlatformWebFactory> attached = CRefPtr<IPlatformWebFactory>::FromBorrowed(webFactory);
    std::lock_guard<std::mutex> guard(m_webFactoryGuard);
    // The previous one is released when attached goes out of scope, after the guard.
    std::swap(m_webFactory, attached);
}

#include "compat/com/ComApi.h"

namespace
{
// What CoInitialize has recorded for the calling thread.
struct SThreadApartment
{
    int count = 0;
    DWORD kind = COINIT_MULTITHREADED;
};

SThreadApartment& ThisThread()
{
    thread_local SThreadApartment apartment;
    return apartment;
}

constexpr DWORD kKindMask = COINIT_APARTMENTTHREADED;
} // namespace

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD flags)
{
    SThreadApartment& apartment = ThisThread();
    DWORD kind = flags & kKindMask;
    if (apartment.count > 0)
    {
        if (apartment.kind != kind)
        {
            return RPC_E_CHANGED_MODE;
        }
        ++apartment.count;
        return S_FALSE;
    }
    apartment.kind = kind;
    apartment.count = 1;
    return S_OK;
}

void CoUninitialize()
{
    SThreadApartment& apartment = ThisThread();
    if (apartment.count > 0)
    {
        --apartment.count;
    }
}

HRESULT OleInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void OleUninitialize()
{
    CoUninitialize();
}

HRESULT CoGetApartmentType(APTTYPE* type)
{
    if (type == nullptr)
    {
        return E_INVALIDARG;
    }
    const SThreadApartment& apartment = ThisThread();
    if (apartment.count == 0)
    {
        return CO_E_NOTINITIALIZED;
    }
    *type = apartment.kind == COINIT_APARTMENTTHREADED ? APTTYPE_STA : APTTYPE_MTA;
    return S_OK;
}

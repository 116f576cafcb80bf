#pragma once

#include "compat/com/ComClassInfo.h"
#include "compat/com/ComModule.h"
#include "compat/com/ComObject.h"
#include "compat/com/IClassFactory.h"

#include <atomic>
#include <span>

// The class object of a class: IClassFactory over the class's creation
// routine. The module's cache holds its first reference; every other one (a
// client's) holds a module lock, taken before the reference is counted and
// given back after, so a class object that a client keeps keeps the library
// loaded at every moment, while the cached one alone does not.
class CComClassFactoryBase final : public IClassFactory
{
public:
    using FCreate = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

    explicit CComClassFactoryBase(FCreate create) : m_create(create) {}
    CComClassFactoryBase(const CComClassFactoryBase&) = delete;
    CComClassFactoryBase& operator=(const CComClassFactoryBase&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

    // A new class object, handed out with its first reference (the module
    // cache's, which holds no module lock).
    static HRESULT Create(FCreate create, REFIID iid, void** object);

private:
    ~CComClassFactoryBase() = default;

    std::atomic<LONG> m_refCount{1};
    FCreate m_create;
};

template <class T> class CComClassFactory
{
public:
    static HRESULT Create(REFIID iid, void** object)
    {
        return CComClassFactoryBase::Create(&CComCreator<T>::CreateInstance, iid, object);
    }
};

// What a class table row says beyond the class itself.
struct SComClassOptions
{
    const char* progId = nullptr;
    const char* description = nullptr;
    const char* threadingModel = "Free";
    bool programmable = false;
    const GUID* typeLibrary = nullptr;
    std::span<const CATID> categories{};
};

// One row of a server's class table for class T (a CComCoClass).
template <class T> constexpr CComClassInfo ComClass(SComClassOptions options = {})
{
    return CComClassInfo{T::ClsidPointer,     &CComClassFactory<T>::Create, options.progId,
                         options.description, options.threadingModel,       options.programmable,
                         options.typeLibrary, options.categories.data(),    options.categories.size()};
}

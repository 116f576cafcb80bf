#pragma once

#include "compat/com/ComEnum.h"
#include "compat/com/ComVariant.h"
#include "compat/com/IConnectionPoint.h"
#include "compat/com/IDispatch.h"

#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

template <> struct SComCopy<CONNECTDATA>
{
    static void Keep(CONNECTDATA& item)
    {
        if (item.pUnk != nullptr)
        {
            item.pUnk->AddRef();
        }
    }
    static void Drop(CONNECTDATA& item)
    {
        if (item.pUnk != nullptr)
        {
            item.pUnk->Release();
        }
    }
};

// The connection point of T for the outgoing interface *piid; T derives from
// it and lists it in its ConnectionPoints map (ConnectionPointContainerImpl.h).
//
// Rules:
// - The sink list is an array of slots: empty at first, 4 slots at the first
//   connection, doubled whenever every slot is taken; it never shrinks and a
//   sink never moves. A connection's cookie is its slot number plus 1 (0 is
//   never a cookie); the lowest empty slot is taken first, so a cookie freed
//   by Unadvise is the next one handed out.
// - The list is guarded by T's object lock, held only while the list is read
//   or changed, never while a sink runs: a sink may advise, unadvise or fire
//   again from inside its handler.
// - The point has no reference count of its own: its AddRef and Release are
//   T's (the controlling unknown's), and it lives as long as T. Sinks still
//   connected when T goes are released without any event.
template <class T, const IID* piid> class IConnectionPointImpl
{
public:
    // More slots than this are refused with CONNECT_E_ADVISELIMIT.
    static constexpr std::size_t kMaxSlots = std::size_t{1} << 24;

    IConnectionPointImpl() : m_point(this) {}
    IConnectionPointImpl(const IConnectionPointImpl&) = delete;
    IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;
    ~IConnectionPointImpl()
    {
        for (IUnknown* sink : m_sinks)
        {
            if (sink != nullptr)
            {
                sink->Release();
            }
        }
    }

    static const IID& ConnectionIid() { return *piid; }
    IConnectionPoint* GetConnectionPoint() { return &m_point; }

    // The number of slots (not of connections).
    std::size_t SlotCount()
    {
        std::lock_guard<std::recursive_mutex> guard(Owner()->ObjectLock());
        return m_sinks.size();
    }

    // One pass over the sinks in slot order, for custom (vtable) sink
    // interfaces: `call(I*)` for each sink connected when the pass reaches its
    // slot. Slots made after the pass began are not visited. Returns E_FAIL
    // when `call` throws (the pass stops there), else S_OK.
    template <class I, class F> HRESULT ForEachSink(F&& call)
    {
        std::size_t length = SlotCount();
        for (std::size_t i = 0; i < length; ++i)
        {
            IUnknown* sink = TakeSink(i);
            if (sink == nullptr)
            {
                continue;
            }
            try
            {
                call(static_cast<I*>(sink));
            }
            catch (...)
            {
                sink->Release();
                return E_FAIL;
            }
            sink->Release();
        }
        return S_OK;
    }

    // Fires event `dispid` of a dispinterface: IDispatch::Invoke(dispid,
    // IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD) on every sink in slot
    // order, the arguments in reverse order in one array that every sink
    // reuses (each sink gets fresh BSTR copies). The sinks' own results are
    // not looked at. Returns the 32-bit value of the result variant as the
    // last sink left it (0 when none wrote one), or E_FAIL when an argument
    // cannot be made or a sink throws (the pass stops there).
    template <class... Args> LONG FireDispatch(DISPID dispid, const Args&... args)
    {
        constexpr UINT count = sizeof...(Args);
        VARIANT result;
        VariantInit(&result);
        VARIANT arguments[count + 1];
        for (VARIANT& argument : arguments)
        {
            VariantInit(&argument);
        }
        LONG outcome = 0;
        bool failed = false;
        std::size_t length = SlotCount();
        for (std::size_t i = 0; i < length && !failed; ++i)
        {
            IUnknown* sink = TakeSink(i);
            if (sink == nullptr)
            {
                continue;
            }
            VariantClear(&result);
            failed = !FillArguments(arguments, std::index_sequence_for<Args...>{}, args...);
            if (!failed)
            {
                DISPPARAMS params{count > 0 ? arguments : nullptr, nullptr, count, 0};
                try
                {
                    static_cast<IDispatch*>(sink)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT,
                                                          DISPATCH_METHOD, &params, &result, nullptr,
                                                          nullptr);
                }
                catch (...)
                {
                    failed = true;
                }
            }
            sink->Release();
        }
        for (VARIANT& argument : arguments)
        {
            VariantClear(&argument);
        }
        outcome = result.lVal;
        VariantClear(&result);
        return failed ? E_FAIL : outcome;
    }

private:
    class CPoint final : public IConnectionPoint
    {
    public:
        explicit CPoint(IConnectionPointImpl* owner) : m_owner(owner) {}

        HRESULT QueryInterface(REFIID iid, void** object) override
        {
            if (object == nullptr)
            {
                return E_POINTER;
            }
            *object = nullptr;
            if (iid == IUnknown::Iid || iid == IConnectionPoint::Iid)
            {
                AddRef();
                *object = static_cast<IConnectionPoint*>(this);
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return m_owner->Owner()->GetControllingUnknown()->AddRef(); }
        ULONG Release() override { return m_owner->Owner()->GetControllingUnknown()->Release(); }

        HRESULT GetConnectionInterface(IID* iid) override
        {
            if (iid == nullptr)
            {
                return E_POINTER;
            }
            *iid = *piid;
            return S_OK;
        }
        HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override
        {
            if (container == nullptr)
            {
                return E_POINTER;
            }
            *container = nullptr;
            return m_owner->Owner()->GetControllingUnknown()->QueryInterface(
                IConnectionPointContainer::Iid, reinterpret_cast<void**>(container));
        }
        HRESULT Advise(IUnknown* sink, DWORD* cookie) override { return m_owner->Advise(sink, cookie); }
        HRESULT Unadvise(DWORD cookie) override { return m_owner->Unadvise(cookie); }
        HRESULT EnumConnections(IEnumConnections** connections) override
        {
            return m_owner->EnumConnections(connections);
        }

    private:
        IConnectionPointImpl* m_owner;
    };

    T* Owner() { return static_cast<T*>(this); }

    // The sink in slot `index`, AddRef'd, or null for an empty or missing slot.
    IUnknown* TakeSink(std::size_t index)
    {
        std::lock_guard<std::recursive_mutex> guard(Owner()->ObjectLock());
        IUnknown* sink = index < m_sinks.size() ? m_sinks[index] : nullptr;
        if (sink != nullptr)
        {
            sink->AddRef();
        }
        return sink;
    }

    template <std::size_t... I, class... Args>
    static bool FillArguments(VARIANT* arguments, std::index_sequence<I...>, const Args&... args)
    {
        constexpr std::size_t count = sizeof...(Args);
        bool ok = true;
        ((ok = ok &&
               SUCCEEDED(CComVariant::Set(arguments[count - 1 - I], static_cast<std::decay_t<Args>>(args)))),
         ...);
        return ok;
    }

    HRESULT Advise(IUnknown* sink, DWORD* cookie)
    {
        if (cookie != nullptr)
        {
            *cookie = 0;
        }
        if (sink == nullptr || cookie == nullptr)
        {
            return E_POINTER;
        }
        IUnknown* connection = nullptr;
        HRESULT hr = sink->QueryInterface(*piid, reinterpret_cast<void**>(&connection));
        if (hr == E_NOINTERFACE)
        {
            return CONNECT_E_CANNOTCONNECT;
        }
        if (FAILED(hr))
        {
            return hr;
        }
        {
            std::lock_guard<std::recursive_mutex> guard(Owner()->ObjectLock());
            std::size_t slot = 0;
            while (slot < m_sinks.size() && m_sinks[slot] != nullptr)
            {
                ++slot;
            }
            if (slot == m_sinks.size())
            {
                std::size_t grown = m_sinks.empty() ? 4 : m_sinks.size() * 2;
                bool refused = grown > kMaxSlots;
                if (!refused)
                {
                    try
                    {
                        m_sinks.resize(grown, nullptr);
                    }
                    catch (const std::bad_alloc&)
                    {
                        refused = true;
                    }
                }
                if (refused)
                {
                    // Released below, outside the lock.
                    slot = kMaxSlots;
                }
            }
            if (slot != kMaxSlots)
            {
                m_sinks[slot] = connection;
                *cookie = static_cast<DWORD>(slot + 1);
                return S_OK;
            }
        }
        connection->Release();
        return CONNECT_E_ADVISELIMIT;
    }

    HRESULT Unadvise(DWORD cookie)
    {
        IUnknown* sink = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(Owner()->ObjectLock());
            if (cookie == 0 || cookie > m_sinks.size() || m_sinks[cookie - 1] == nullptr)
            {
                return CONNECT_E_NOCONNECTION;
            }
            sink = m_sinks[cookie - 1];
            m_sinks[cookie - 1] = nullptr;
        }
        sink->Release();
        return S_OK;
    }

    HRESULT EnumConnections(IEnumConnections** connections)
    {
        if (connections == nullptr)
        {
            return E_POINTER;
        }
        *connections = nullptr;
        std::vector<CONNECTDATA> snapshot;
        try
        {
            std::lock_guard<std::recursive_mutex> guard(Owner()->ObjectLock());
            for (std::size_t i = 0; i < m_sinks.size(); ++i)
            {
                if (m_sinks[i] != nullptr)
                {
                    snapshot.push_back({m_sinks[i], static_cast<DWORD>(i + 1)});
                }
            }
            // Held while the enumerator is made, so no sink goes meanwhile.
            for (CONNECTDATA& item : snapshot)
            {
                item.pUnk->AddRef();
            }
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = E_OUTOFMEMORY;
        try
        {
            hr = CComEnum<IEnumConnections, CONNECTDATA>::Create(snapshot, connections);
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
        for (CONNECTDATA& item : snapshot)
        {
            item.pUnk->Release();
        }
        return hr;
    }

    CPoint m_point;
    std::vector<IUnknown*> m_sinks; // guarded by T's object lock
};

#pragma once

#include "compat/com/ComPtr.h"
#include "compat/com/DispatchTable.h"
#include "compat/com/IConnectionPoint.h"
#include "compat/com/IDispatch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// An event sink for the dispinterface *pdiid, part of the object that derives
// from it (T). T lists its handlers in
// `static std::span<const CSinkEntry<T>> SinkMap()`, entries made with
// SinkEntry<SinkId, &T::Handler>(dispid); an object may derive from several
// sinks with different ids. A DISPID without an entry is answered S_OK.
//
// T must call DispEventUnadvise in its own destructor (or earlier) for every
// connection it made. Events fired on other threads may still be on their
// way when T goes; DispEventUnadvise disconnects, stops the sink calling T
// and waits (up to kDetachWait) for the handlers running on other threads,
// while all of T's members are still there. This base cannot do it for T:
// its destructor runs after T's members are destroyed. A sink destroyed
// while connected therefore aborts the program with a message, in every
// build, as a joinable std::thread does: silently disconnecting there would
// let a handler run on freed members. An owner must not be destroyed from
// inside its own handler.
template <UINT SinkId, class T, const IID* pdiid> class IDispEventSimpleImpl
{
public:
    static constexpr DWORD kNotAdvised = 0xFEFEFEFE;
    static constexpr std::chrono::seconds kDetachWait{30};

    IDispEventSimpleImpl() = default;
    IDispEventSimpleImpl(const IDispEventSimpleImpl&) = delete;
    IDispEventSimpleImpl& operator=(const IDispEventSimpleImpl&) = delete;
    ~IDispEventSimpleImpl()
    {
        if (m_sink != nullptr)
        {
            std::fprintf(stderr,
                         "IDispEventSimpleImpl<%u>: event sink destroyed while %s; its owner must call "
                         "DispEventUnadvise in its own destructor\n",
                         static_cast<unsigned>(SinkId),
                         m_point ? "still connected" : "a handler was still running on another thread");
            std::fflush(stderr);
            std::abort();
        }
    }

    // Connects the sink to `source`'s connection point for *piid.
    HRESULT DispEventAdvise(IUnknown* source, const IID* piid = pdiid)
    {
        if (source == nullptr || piid == nullptr)
        {
            return E_POINTER;
        }
        if (m_sink != nullptr)
        {
            // Connected, or a previous DispEventUnadvise timed out.
            return CONNECT_E_ADVISELIMIT;
        }
        CComPtr<IConnectionPointContainer> container = ComQuery<IConnectionPointContainer>(source);
        if (!container)
        {
            return E_NOINTERFACE;
        }
        CComPtr<IConnectionPoint> point;
        HRESULT hr = container->FindConnectionPoint(*piid, &point);
        if (FAILED(hr))
        {
            return hr;
        }
        // Each connection has its own sink object: one that was detached
        // never calls its owner again.
        CSink* sink = nullptr;
        try
        {
            sink = new CSink(this);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        DWORD cookie = 0;
        hr = point->Advise(sink, &cookie);
        if (FAILED(hr))
        {
            // Never reached the source, so no call can be running.
            sink->Release();
            return hr;
        }
        m_sink = sink;
        m_point = point;
        m_cookie = cookie;
        return S_OK;
    }

    // Disconnects and stops the sink calling T, then waits for handlers that
    // are running on other threads (a handler on this thread, which may be
    // the caller, is not waited for). Once it returns anything but
    // HRESULT_TIMEOUT, no handler runs on T any more and T may be destroyed.
    // CONNECT_E_NOCONNECTION when not connected; HRESULT_TIMEOUT when a
    // handler still runs after kDetachWait (call again to wait again).
    HRESULT DispEventUnadvise()
    {
        if (m_sink == nullptr)
        {
            return CONNECT_E_NOCONNECTION;
        }
        HRESULT hr = S_OK;
        if (m_point)
        {
            hr = m_point->Unadvise(m_cookie);
            m_point.Release();
            m_cookie = kNotAdvised;
        }
        if (!m_sink->Detach())
        {
            return HRESULT_TIMEOUT;
        }
        m_sink->Release();
        m_sink = nullptr;
        return hr;
    }
    HRESULT DispEventUnadvise(IUnknown*) { return DispEventUnadvise(); }

    DWORD EventCookie() const { return m_cookie; }
    // The IDispatch handed to the source; null while not connected.
    IDispatch* EventSink() { return m_sink; }

private:
    class CSink final : public IDispatch
    {
    public:
        explicit CSink(IDispEventSimpleImpl* owner) : m_owner(owner) {}
        CSink(const CSink&) = delete;
        CSink& operator=(const CSink&) = delete;

        HRESULT QueryInterface(REFIID iid, void** object) override
        {
            if (object == nullptr)
            {
                return E_POINTER;
            }
            *object = nullptr;
            if (iid == IUnknown::Iid || iid == IDispatch::Iid || iid == *pdiid)
            {
                AddRef();
                *object = static_cast<IDispatch*>(this);
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return m_refCount.fetch_add(1) + 1; }
        ULONG Release() override
        {
            ULONG count = m_refCount.fetch_sub(1) - 1;
            if (count == 0)
            {
                delete this;
            }
            return count;
        }
        HRESULT GetTypeInfoCount(UINT* count) override
        {
            if (count == nullptr)
            {
                return E_POINTER;
            }
            *count = 0;
            return S_OK;
        }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
        {
            if (info != nullptr)
            {
                *info = nullptr;
            }
            return E_NOTIMPL;
        }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                       UINT* argumentError) override
        {
            // Counted before the owner is looked at, so that Detach either sees
            // this call or this call sees the owner gone.
            m_calls.fetch_add(1);
            CActiveCall active(this);
            HRESULT hr = S_OK;
            if (IDispEventSimpleImpl* owner = m_owner.load())
            {
                T* self = static_cast<T*>(owner);
                for (const CSinkEntry<T>& entry : T::SinkMap())
                {
                    if (entry.sinkId == SinkId && entry.entry.dispid == member)
                    {
                        hr = entry.entry.invoke(self, params, result, argumentError);
                        break;
                    }
                }
            }
            m_calls.fetch_sub(1);
            return hr;
        }

        // Stops calling the owner and waits for the calls running on other
        // threads to return; false when some still run after kDetachWait.
        bool Detach()
        {
            m_owner.store(nullptr);
            int own = CActiveCall::CountOnThisThread(this);
            auto deadline = std::chrono::steady_clock::now() + kDetachWait;
            while (m_calls.load() > own)
            {
                if (std::chrono::steady_clock::now() >= deadline)
                {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            return true;
        }

    private:
        ~CSink() = default;

        // The sinks whose handlers run on this thread, innermost last. Plain
        // data, so that no thread-exit handler ties the module to the thread.
        class CActiveCall
        {
        public:
            explicit CActiveCall(const CSink* sink) : m_recorded(Depth() < kMaxDepth)
            {
                if (m_recorded)
                {
                    Calls()[Depth()++] = sink;
                }
            }
            CActiveCall(const CActiveCall&) = delete;
            CActiveCall& operator=(const CActiveCall&) = delete;
            ~CActiveCall()
            {
                if (m_recorded)
                {
                    --Depth();
                }
            }
            static int CountOnThisThread(const CSink* sink)
            {
                int count = 0;
                for (int i = 0; i < Depth(); ++i)
                {
                    count += Calls()[i] == sink ? 1 : 0;
                }
                return count;
            }

        private:
            static constexpr int kMaxDepth = 32;
            static int& Depth()
            {
                thread_local int depth = 0;
                return depth;
            }
            static const CSink** Calls()
            {
                thread_local const CSink* calls[kMaxDepth] = {};
                return calls;
            }
            bool m_recorded;
        };

        std::atomic<ULONG> m_refCount{1}; // the owner's reference
        std::atomic<IDispEventSimpleImpl*> m_owner;
        std::atomic<int> m_calls{0};
    };

    // Set from DispEventAdvise until a DispEventUnadvise has detached it.
    CSink* m_sink = nullptr;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = kNotAdvised;
};

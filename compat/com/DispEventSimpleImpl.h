#pragma once

#include "compat/com/ComPtr.h"
#include "compat/com/DispatchTable.h"
#include "compat/com/IConnectionPoint.h"
#include "compat/com/IDispatch.h"

#include <atomic>
#include <chrono>
#include <thread>

// An event sink for the dispinterface *pdiid, part of the object that derives
// from it (T). T lists its handlers in
// `static std::span<const CSinkEntry<T>> SinkMap()`, entries made with
// SinkEntry<SinkId, &T::Handler>(dispid); an object may derive from several
// sinks with different ids. A DISPID without an entry is answered S_OK.
//
// The sink keeps the connection point it advised and unadvises itself when
// its owner is destroyed. Events fired on other threads may still be on
// their way when the owner goes: the IDispatch handed to the source is a
// small reference-counted object that outlives the owner, stops calling it,
// and the owner's destruction waits (up to kDetachWait) for handlers that
// are running. An owner must not be destroyed from inside its own handler.
template <UINT SinkId, class T, const IID* pdiid> class IDispEventSimpleImpl
{
public:
    static constexpr DWORD kNotAdvised = 0xFEFEFEFE;
    static constexpr std::chrono::seconds kDetachWait{30};

    IDispEventSimpleImpl() : m_sink(new CSink(this)) {}
    IDispEventSimpleImpl(const IDispEventSimpleImpl&) = delete;
    IDispEventSimpleImpl& operator=(const IDispEventSimpleImpl&) = delete;
    ~IDispEventSimpleImpl()
    {
        DispEventUnadvise();
        m_sink->Detach();
        m_sink->Release();
    }

    // Connects the sink to `source`'s connection point for *piid.
    HRESULT DispEventAdvise(IUnknown* source, const IID* piid = pdiid)
    {
        if (source == nullptr || piid == nullptr)
        {
            return E_POINTER;
        }
        if (m_cookie != kNotAdvised)
        {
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
        DWORD cookie = 0;
        hr = point->Advise(m_sink, &cookie);
        if (FAILED(hr))
        {
            return hr;
        }
        m_point = point;
        m_cookie = cookie;
        return S_OK;
    }

    HRESULT DispEventUnadvise()
    {
        if (m_cookie == kNotAdvised || !m_point)
        {
            return CONNECT_E_NOCONNECTION;
        }
        HRESULT hr = m_point->Unadvise(m_cookie);
        m_point.Release();
        m_cookie = kNotAdvised;
        return hr;
    }
    HRESULT DispEventUnadvise(IUnknown*) { return DispEventUnadvise(); }

    DWORD EventCookie() const { return m_cookie; }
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
        // threads to return.
        void Detach()
        {
            m_owner.store(nullptr);
            int own = CActiveCall::CountOnThisThread(this);
            auto deadline = std::chrono::steady_clock::now() + kDetachWait;
            while (m_calls.load() > own && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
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

    CSink* m_sink;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = kNotAdvised;
};

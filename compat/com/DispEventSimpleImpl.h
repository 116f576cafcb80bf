#pragma once

#include "compat/com/ComPtr.h"
#include "compat/com/DispatchTable.h"
#include "compat/com/IConnectionPoint.h"
#include "compat/com/IDispatch.h"

// An event sink for the dispinterface *pdiid, owned by the object that
// derives from it (T), not reference counted: its AddRef and Release do
// nothing, so T must stay alive while connected. T lists its handlers in
// `static std::span<const CSinkEntry<T>> SinkMap()`, entries made with
// SinkEntry<SinkId, &T::Handler>(dispid); an object may derive from several
// sinks with different ids. A DISPID without an entry is answered S_OK.
//
// The sink keeps the connection point it advised and unadvises itself when
// it is destroyed.
template <UINT SinkId, class T, const IID* pdiid>
class IDispEventSimpleImpl
{
public:
    static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

    IDispEventSimpleImpl() : m_sink(this) {}
    IDispEventSimpleImpl(const IDispEventSimpleImpl&) = delete;
    IDispEventSimpleImpl& operator=(const IDispEventSimpleImpl&) = delete;
    ~IDispEventSimpleImpl() { DispEventUnadvise(); }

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
        hr = point->Advise(&m_sink, &cookie);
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
    IDispatch* EventSink() { return &m_sink; }

private:
    class CSink final : public IDispatch
    {
    public:
        explicit CSink(IDispEventSimpleImpl* owner) : m_owner(owner) {}

        HRESULT QueryInterface(REFIID iid, void** object) override
        {
            if (object == nullptr)
            {
                return E_POINTER;
            }
            *object = nullptr;
            if (iid == IUnknown::Iid || iid == IDispatch::Iid || iid == *pdiid)
            {
                *object = static_cast<IDispatch*>(this);
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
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
            T* self = static_cast<T*>(m_owner);
            for (const CSinkEntry<T>& entry : T::SinkMap())
            {
                if (entry.sinkId == SinkId && entry.entry.dispid == member)
                {
                    return entry.entry.invoke(self, params, result, argumentError);
                }
            }
            return S_OK;
        }

    private:
        IDispEventSimpleImpl* m_owner;
    };

    CSink m_sink;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = kNotAdvised;
};

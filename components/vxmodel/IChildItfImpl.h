#pragma once

#include "compat/com/ComPtr.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"

// What every child of the store has: the element it wraps (a storage, a stream, or an element's
// storage), held with a reference, and the object that contains it, held without one (the parent
// owns its children, never the other way round).
//
// TBase is IErrorImpl over the child's interface. The operations are virtual without `override`:
// where the child's interface has the slot they fill it, otherwise they are operations of their own
// for use inside the store.
template <class TBase, class TElement, class TParent> class IChildItfImpl : public TBase
{
public:
    IChildItfImpl() { CMethodTrace trace(this, u"IChildItfImpl::ctor"); }

    virtual HRESULT get_Element(TElement** element)
    {
        CMethodTrace trace(this, u"IChildItfImpl::get_Element");
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                if (element == nullptr)
                {
                    return CStoreMethod::Fail(*this, E_POINTER);
                }
                *element = m_pElement.Get();
                if (*element != nullptr)
                {
                    (*element)->AddRef();
                }
                trace.LogResult(u"itype* = {%x}", static_cast<const void*>(*element), 1);
                return S_OK;
            });
    }

    virtual HRESULT put_Element(TElement* element)
    {
        CMethodTrace trace(
            this, CMethodTrace::Format(u"IChildItfImpl::put_Element [itype* = {%x}]", element).c_str());
        if (element != m_pElement.Get())
        {
            m_pElement = element;
        }
        return S_OK;
    }

    virtual HRESULT put_Parent(TParent* parent)
    {
        CMethodTrace trace(
            this, CMethodTrace::Format(u"IChildItfImpl::put_Parent [iparent* = {%x}]", parent).c_str());
        m_pParent = parent;
        return S_OK;
    }

    virtual HRESULT get_Parent(TParent** parent)
    {
        CMethodTrace trace(this, u"IChildItfImpl::get_Parent");
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                if (parent == nullptr)
                {
                    return CStoreMethod::Fail(*this, E_POINTER);
                }
                *parent = m_pParent;
                if (*parent != nullptr)
                {
                    (*parent)->AddRef();
                }
                trace.LogResult(u"iparent* = {%x}", static_cast<const void*>(*parent), 1);
                return S_OK;
            });
    }

protected:
    ~IChildItfImpl()
    {
        CMethodTrace trace(this, u"IChildItfImpl::~dtor");
        m_pParent = nullptr;
        m_pElement.Release();
    }

    CComPtr<TElement> m_pElement;
    TParent* m_pParent = nullptr;
};

#pragma once

#include "compat/com/IUnknown.h"

#include <type_traits>

// Interface maps: the table a class gives for its QueryInterface.
//
//   using ComMap = CComMap<ComEntry<IModel>,                // the first entry is the object's IUnknown
//                          ComEntry<IDispatch, IModel>,     // IDispatch reached through IModel
//                          ComEntry<ISupportErrorInfo>,
//                          ComEntryIid<&DIID_Events, IDispatch>, // an IID without a C++ interface
//                          ComEntryAggregate<&IID_IInner, &COuter::m_inner>>; // handed to an aggregated
//                          object
//
// Asking for IUnknown gives the first entry's pointer, so that every path to
// IUnknown yields the same identity.

// Interface I, reached by converting the object to Via first (for an
// interface that several bases derive from).
template <class I, class Via = I> struct ComEntry
{
    template <class T> static bool Query(T* self, REFIID iid, void** object, HRESULT& result)
    {
        if (!(iid == I::Iid))
        {
            return false;
        }
        I* pointer = static_cast<I*>(static_cast<Via*>(self));
        pointer->AddRef();
        *object = pointer;
        result = S_OK;
        return true;
    }

    template <class T> static IUnknown* Identity(T* self) { return static_cast<I*>(static_cast<Via*>(self)); }
};

// The IID `*piid` answered with the object's Via interface (dispinterfaces
// of sinks, interfaces known only by IID).
template <const IID* piid, class Via> struct ComEntryIid
{
    template <class T> static bool Query(T* self, REFIID iid, void** object, HRESULT& result)
    {
        if (!(iid == *piid))
        {
            return false;
        }
        Via* pointer = static_cast<Via*>(self);
        pointer->AddRef();
        *object = pointer;
        result = S_OK;
        return true;
    }
};

// The IID `*piid` answered by an aggregated inner object, whose
// non-delegating IUnknown the class keeps in `member` (an IUnknown* or a
// CComPtr<IUnknown>). With a null piid every IID not answered by earlier
// entries goes to the inner object.
template <const IID* piid, auto member> struct ComEntryAggregate
{
    template <class T> static bool Query(T* self, REFIID iid, void** object, HRESULT& result)
    {
        if (piid != nullptr && !(iid == *piid))
        {
            return false;
        }
        IUnknown* inner = self->*member;
        if (inner == nullptr)
        {
            return false;
        }
        result = inner->QueryInterface(iid, object);
        return piid != nullptr || SUCCEEDED(result);
    }
};

template <class First, class... Rest> struct CComMap
{
    template <class T> static HRESULT Query(T* self, REFIID iid, void** object)
    {
        if (object == nullptr)
        {
            return E_POINTER;
        }
        *object = nullptr;
        if (iid == IUnknown::Iid)
        {
            IUnknown* identity = First::Identity(self);
            identity->AddRef();
            *object = identity;
            return S_OK;
        }
        HRESULT result = E_NOINTERFACE;
        if (First::Query(self, iid, object, result) || (Rest::Query(self, iid, object, result) || ...))
        {
            return result;
        }
        return E_NOINTERFACE;
    }

    template <class T> static IUnknown* Identity(T* self) { return First::Identity(self); }
};

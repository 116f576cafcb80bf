#pragma once

#include "compat/com/ComEnum.h"
#include "compat/com/IConnectionPoint.h"

#include <new>
#include <vector>

// The connection points of a class, in the order EnumConnectionPoints lists
// them:
//   using ConnectionPoints = CConnectionPointMap<IConnectionPointImpl<CModel, &DIID__IModelEvents>>;
// An empty map makes an empty container.
template <class... Points> struct CConnectionPointMap
{
    template <class T> static IConnectionPoint* Find(T* self, REFIID iid)
    {
        IConnectionPoint* found = nullptr;
        static_cast<void>(self);
        ((found == nullptr && Points::ConnectionIid() == iid
              ? (found = static_cast<Points*>(self)->GetConnectionPoint(), true)
              : false),
         ...);
        return found;
    }

    template <class T> static std::vector<IConnectionPoint*> All(T* self)
    {
        static_cast<void>(self);
        return {static_cast<Points*>(self)->GetConnectionPoint()...};
    }
};

// IConnectionPointContainer over T's `ConnectionPoints` map.
template <class T> class IConnectionPointContainerImpl : public IConnectionPointContainer
{
public:
    // The point for `iid`, AddRef'd; CONNECT_E_NOCONNECTION (and null) for an
    // IID the class has no point for.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        if (point == nullptr)
        {
            return E_POINTER;
        }
        *point = T::ConnectionPoints::Find(static_cast<T*>(this), iid);
        if (*point == nullptr)
        {
            return CONNECT_E_NOCONNECTION;
        }
        (*point)->AddRef();
        return S_OK;
    }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        if (points == nullptr)
        {
            return E_POINTER;
        }
        *points = nullptr;
        try
        {
            return CComEnum<IEnumConnectionPoints, IConnectionPoint*>::Create(
                T::ConnectionPoints::All(static_cast<T*>(this)), points);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
    }
};

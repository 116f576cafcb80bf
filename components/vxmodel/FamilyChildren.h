#pragma once

#include "compat/com/ComPtr.h"
#include "components/vxmodel/ICurve.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IGeometry.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/ISurface.h"

#include <type_traits>

// Where a family keeps its elements of one kind: child families and scans in the family itself,
// curves and surfaces in its geometry; each kind counted and taken by position.
template <class I> struct SFamilyChildren;

template <> struct SFamilyChildren<IFamily>
{
    using Holder = IFamily;
    static constexpr HRESULT (IFamily::*Count)(LONG*) = &IFamily::get_FamilyCount;
    static constexpr HRESULT (IFamily::*Item)(LONG, IFamily**) = &IFamily::get_Family;
};

template <> struct SFamilyChildren<IScan>
{
    using Holder = IFamily;
    static constexpr HRESULT (IFamily::*Count)(LONG*) = &IFamily::get_ScanCount;
    static constexpr HRESULT (IFamily::*Item)(LONG, IScan**) = &IFamily::get_Scan;
};

template <> struct SFamilyChildren<ICurve>
{
    using Holder = IGeometry;
    static constexpr HRESULT (IGeometry::*Count)(LONG*) = &IGeometry::get_CurveCount;
    static constexpr HRESULT (IGeometry::*Item)(LONG, ICurve**) = &IGeometry::get_Curve;
};

template <> struct SFamilyChildren<ISurface>
{
    using Holder = IGeometry;
    static constexpr HRESULT (IGeometry::*Count)(LONG*) = &IGeometry::get_SurfaceCount;
    static constexpr HRESULT (IGeometry::*Item)(LONG, ISurface**) = &IGeometry::get_Surface;
};

// Hands each element of kind I below `family` to `visit` in position order. `visit` answers S_FALSE to
// go on; the walk ends at the first other answer (found, or a failure) and returns it, or S_FALSE when
// every element was visited. A failure to reach an element ends it the same way.
template <class I, class Visit> HRESULT ForEachChild(IFamily* family, Visit&& visit)
{
    using Kind = SFamilyChildren<I>;
    CComPtr<typename Kind::Holder> holder;
    if constexpr (std::is_same_v<typename Kind::Holder, IFamily>)
    {
        holder = family;
    }
    else
    {
        HRESULT hr = family->get_Geometry(&holder);
        if (FAILED(hr))
        {
            return hr;
        }
    }
    if (!holder)
    {
        return E_POINTER;
    }
    LONG count = 0;
    HRESULT hr = (holder.Get()->*Kind::Count)(&count);
    if (FAILED(hr))
    {
        return hr;
    }
    for (LONG i = 0; i < count; ++i)
    {
        CComPtr<I> item;
        hr = (holder.Get()->*Kind::Item)(i, &item);
        if (SUCCEEDED(hr))
        {
            hr = item ? visit(item.Get()) : E_POINTER;
        }
        if (hr != S_FALSE)
        {
            return hr;
        }
    }
    return S_FALSE;
}

#pragma once

// The position methods of the element base. Included at the end of IModelElementImpl.h.

template <class TBase> HRESULT IModelElementImpl<TBase>::get_RelativePosition(VXPlane*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_RelativePosition(VXPlane)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_AbsolutePosition(VXPlane*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_AbsolutePosition(VXPlane)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_DegreeOfFreedom(VXDegreeOfFreedom*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_DegreeOfFreedom(VXDegreeOfFreedom)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_Fixed(LONG*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_Fixed(LONG)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_TempFixed(LONG*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_TempFixed(LONG)
{
    return E_NOTIMPL;
}

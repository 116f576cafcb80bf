#pragma once

// The marker methods of the element base. Included at the end of IModelElementImpl.h.

template <class TBase> HRESULT IModelElementImpl<TBase>::get_MarkerCount(LONG*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveMarker(LONG)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveAllMarkers()
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_Marker(LONG, LONG*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_AddMarker(VXPoint*, LONG*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveMarkerID(LONG)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_MarkerID(LONG, VXPoint*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::SetMarkerID(LONG, VXPoint*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveMarkerEx(LONG)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveMarkerIDEx(LONG)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::_doAddMarkerRef(VXLink*, LONG*)
{
    return E_NOTIMPL;
}

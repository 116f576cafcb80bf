#pragma once

#include "components/vxmodel/IMarkerReferences.h"

#include <array>

// The marker methods of the element base. Included at the end of IModelElementImpl.h.
//
// Markers fire no model update. Every change rewrites the whole "Markers" stream and marks the model
// dirty; the list in memory is changed first and stays changed when the write fails.

// A position outside the list, reported in the method's scope as a null pointer is.
inline HRESULT MarkerPositionOutOfRange(CMethodTrace& trace, const OLECHAR* text)
{
    trace.WriteLine(text, 2);
    CMethodTrace error(u"ERROR (%d)", static_cast<int>(vxErrorIndexOutOfRange));
    error.WriteLine(u"Out of range.", 2);
    return vxErrorIndexOutOfRange;
}

// Removes the parent's first reference marker to (childId, markerId); S_OK when there is none.
inline HRESULT RemoveReferenceInParent(IModelElement* parentElement, IMarkerReferences* parent, LONG childId,
                                       LONG markerId)
{
    LONG count = 0;
    HRESULT hr = parentElement->get_MarkerCount(&count);
    for (LONG pos = 0; SUCCEEDED(hr) && pos < count; ++pos)
    {
        LONG id = -1;
        LONG isReference = 0;
        VXLink link;
        hr = parentElement->get_Marker(pos, &id);
        if (SUCCEEDED(hr))
        {
            hr = parent->get_IsMarkerRefID(id, &isReference);
        }
        if (SUCCEEDED(hr) && isReference == 1)
        {
            hr = parent->get_MarkerRefID(id, &link);
            if (SUCCEEDED(hr) && link.child_id == childId && link.item == markerId)
            {
                return parent->RemoveMarkerEx(pos);
            }
        }
    }
    return FAILED(hr) ? hr : S_OK;
}

// The point that a family's reference marker stands for: marker `item` of the family's child, moved
// into the family's frame by the child's relative position (rows x, y, z axis and origin; model
// units). A child family resolves its own reference markers in its get_MarkerID.
inline HRESULT ChildMarkerInFamilyFrame(IModelElement* child, LONG item, VXPoint* pPoint)
{
    VXPoint point{};
    HRESULT hr = child->get_MarkerID(item, &point);
    if (FAILED(hr))
    {
        return hr;
    }
    VXPlane plane{};
    const HRESULT planeResult = child->get_RelativePosition(&plane);
    if (FAILED(planeResult))
    {
        return planeResult;
    }
    pPoint->x = point.x * plane.xi + point.y * plane.yi + point.z * plane.zi + plane.oi;
    pPoint->y = point.x * plane.xj + point.y * plane.yj + point.z * plane.zj + plane.oj;
    pPoint->z = point.x * plane.xk + point.y * plane.yk + point.z * plane.zk + plane.ok;
    return hr;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_MarkerCount(LONG* pnCount)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_MarkerCount");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnCount == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_MarkerCount (pnCount)");
            }
            *pnCount = m_markers.Count();
            trace.LogResult(u"count = %d", *pnCount, 1);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_Marker(LONG pos, LONG* pID)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_Marker [pos = %d]", pos);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pID == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_Marker (pID)");
            }
            *pID = -1;
            if (pos < 0 || pos >= m_markers.Count())
            {
                return MarkerPositionOutOfRange(trace, u"IModelElementImpl::get_Marker (pos)");
            }
            *pID = m_markers.At(pos).id;
            trace.LogResult(u"id = %d", *pID, 1);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_AddMarker(VXPoint* pMarker, LONG* pID)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_AddMarker");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pMarker == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_AddMarker (pMarker)");
            }
            if (pID == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_AddMarker (pID)");
            }
            *pID = m_markers.AddPoint(*pMarker);
            const HRESULT hr = WriteDataImpl(kMarkersStream);
            if (FAILED(hr))
            {
                return hr;
            }
            trace.LogResult(u"id = %d", *pID, 1);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::_doAddMarkerRef(VXLink* pMarkerRef, LONG* pID)
{
    CMethodTrace trace(this, u"IModelElementImpl::_doAddMarkerRef");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pMarkerRef == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace,
                                                    u"IModelElementImpl::_doAddMarkerRef (pMarkerRef)");
            }
            if (pID == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::_doAddMarkerRef (pID)");
            }
            *pID = m_markers.AddReference(*pMarkerRef);
            return WriteDataImpl(kMarkersStream);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_MarkerID(LONG ID, VXPoint* pMarker)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_MarkerID [id = %d]", ID);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pMarker == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_MarkerID (pMarker)");
            }
            std::array<float, 4> point{};
            const bool found = m_markers.GetPosition(ID, point);
            *pMarker = VXPoint{point[0], point[1], point[2]};
            if (!found)
            {
                trace.WriteLine(u"Marker id not found.", 1);
                return S_FALSE;
            }
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::SetMarkerID(LONG ID, VXPoint* pMarker)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::SetMarkerID [id = %d]", ID);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pMarker == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::SetMarkerID (pMarker)");
            }
            const LONG pos = m_markers.Find(ID);
            if (pos < 0 || m_markers.IsReference(pos))
            {
                trace.WriteLine(u"Marker id not found.", 1);
                return S_FALSE;
            }
            m_markers.SetPosition(ID, *pMarker);
            return WriteDataImpl(kMarkersStream);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveMarker(LONG pos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::RemoveMarker [pos = %d]", pos);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pos < 0 || pos >= m_markers.Count())
            {
                return MarkerPositionOutOfRange(trace, u"IModelElementImpl::RemoveMarker (pos)");
            }
            // A reference marker stands for a child's marker and goes only with it (RemoveMarkerEx).
            if (m_markers.IsReference(pos))
            {
                return S_FALSE;
            }
            return RemoveMarkerEx(pos);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveAllMarkers()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::RemoveAllMarkers");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            for (LONG pos = m_markers.Count() - 1; pos >= 0; --pos)
            {
                const HRESULT hr = RemoveMarker(pos);
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
            }
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveMarkerID(LONG ID)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::RemoveMarkerID [id = %d]", ID);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const LONG pos = m_markers.Find(ID);
            return pos < 0 ? S_FALSE : RemoveMarker(pos);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveMarkerIDEx(LONG ID)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::RemoveMarkerIDEx [id = %d]", ID);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const LONG pos = m_markers.Find(ID);
            return pos < 0 ? S_FALSE : RemoveMarkerEx(pos);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::RemoveMarkerEx(LONG pos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::RemoveMarkerEx [pos = %d]", pos);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pos < 0 || pos >= m_markers.Count())
            {
                return MarkerPositionOutOfRange(trace, u"IModelElementImpl::RemoveMarkerEx (pos)");
            }
            LONG removedId = -1;
            HRESULT hr = get_Marker(pos, &removedId);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            m_markers.RemoveAt(pos);
            hr = WriteDataImpl(kMarkersStream);
            if (FAILED(hr))
            {
                return hr;
            }

            IFamily* family = nullptr;
            hr = this->get_Parent(&family);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (family == nullptr)
            {
                return S_OK;
            }
            reinterpret_cast<IUnknown*>(family)->Release();
            CComPtr<IMarkerReferences> parent;
            CComPtr<IModelElement> parentElement;
            hr = QueryParent(IMarkerReferences::Iid, reinterpret_cast<void**>(&parent));
            if (SUCCEEDED(hr))
            {
                hr = QueryParent(IModelElement::Iid, reinterpret_cast<void**>(&parentElement));
            }
            CComBSTR guid;
            if (SUCCEEDED(hr))
            {
                hr = get_GUID(&guid);
            }
            LONG childId = -1;
            if (SUCCEEDED(hr))
            {
                hr = parent->get_ChildID(guid, &childId);
            }
            if (SUCCEEDED(hr))
            {
                hr = RemoveReferenceInParent(parentElement, parent, childId, removedId);
            }
            if (SUCCEEDED(hr))
            {
                hr = _doRemoveMarkerEx(childId, removedId);
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

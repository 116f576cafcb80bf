#pragma once

#include "components/vxmodel/CRigidTransform.h"
#include "components/vxmodel/TryConvert.h"

#include <cfloat>

// The position methods of the element base. Included at the end of IModelElementImpl.h.
//
// Positions are kept with their origin in inches and cross the interface in the model's units: the
// origin row is multiplied by the model's units per inch on the way out and divided by it on the way
// in. An element without a model works in inches.

// The model's units per inch: 1 without a model. A value that cannot convert (0, negative, not a
// number) is refused as an invalid argument rather than spreading infinities into the positions.
inline HRESULT ElementUnitsPerInch(IModel* model, float& upi)
{
    upi = 1.0f;
    if (model == nullptr)
    {
        return S_OK;
    }
    const HRESULT hr = model->get_UnitsPerInch(&upi);
    if (FAILED(hr))
    {
        return hr;
    }
    return upi > 0.0f && upi <= FLT_MAX ? S_OK : vxErrorInvalidArgument;
}

// The element interface of the family behind `family`, which is released; empty for none.
inline HRESULT FamilyElement(IFamily* family, CComPtr<IModelElement>& element)
{
    element.Release();
    if (family == nullptr)
    {
        return S_OK;
    }
    // Every interface begins with IUnknown's slots, so the family is asked without its declaration.
    IUnknown* unknown = reinterpret_cast<IUnknown*>(family);
    const HRESULT hr = unknown->QueryInterface(IModelElement::Iid, reinterpret_cast<void**>(&element));
    unknown->Release();
    return hr;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_RelativePosition(VXPlane* pRelativePosition)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_RelativePosition");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pRelativePosition == nullptr)
            {
                return CStoreMethod::InvalidPointer(
                    trace, u"IModelElementImpl::get_RelativePosition (pRelativePosition)");
            }
            float upi = 1.0f;
            const HRESULT hr = ElementUnitsPerInch(m_pModel, upi);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            ScalePlane(m_position.relative, *pRelativePosition, upi);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_RelativePosition(VXPlane relativePosition)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::put_RelativePosition");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CModelUpdateScope scope(this, vxUpdateTransform, m_elementType, m_eventsEnabled);
            float upi = 1.0f;
            const HRESULT hr = ElementUnitsPerInch(m_pModel, upi);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            ScalePlane(relativePosition, m_position.relative, 1.0f / upi);
            // The first position an element is given is its original one. It is taken before the stream
            // is written so that the stream holds it from this write on.
            if (!m_position.IsOriginalRecorded())
            {
                m_position.original = m_position.relative;
            }
            return WriteDataImpl(kPositionStream);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_AbsolutePosition(VXPlane* pAbsolutePosition)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_AbsolutePosition");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pAbsolutePosition == nullptr)
            {
                return CStoreMethod::InvalidPointer(
                    trace, u"IModelElementImpl::get_AbsolutePosition (pAbsolutePosition)");
            }
            float upi = 1.0f;
            HRESULT hr = ElementUnitsPerInch(m_pModel, upi);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            // Composed in inches: this element's stored plane, then each ancestor's plane brought back
            // from model units, up to the root family.
            CRigidTransform absolute;
            PlaneToRigidTransform(m_position.relative, absolute, 1.0f);
            IFamily* family = nullptr;
            hr = this->get_Parent(&family);
            CComPtr<IModelElement> ancestor;
            if (SUCCEEDED(hr))
            {
                hr = FamilyElement(family, ancestor);
            }
            while (SUCCEEDED(hr) && ancestor)
            {
                VXPlane plane{};
                hr = ancestor->get_RelativePosition(&plane);
                if (SUCCEEDED(hr))
                {
                    CRigidTransform step;
                    PlaneToRigidTransform(plane, step, 1.0f / upi);
                    absolute = absolute.Multiply(step);
                    family = nullptr;
                    hr = ancestor->get_Parent(&family);
                }
                if (SUCCEEDED(hr))
                {
                    hr = FamilyElement(family, ancestor);
                }
            }
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            RigidTransformToPlane(absolute, *pAbsolutePosition, upi);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_AbsolutePosition(VXPlane)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::put_AbsolutePosition");
    trace.WriteLine(u"ERROR : Not implemented yet.", 1);
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_DegreeOfFreedom(VXDegreeOfFreedom* pDOF)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_DegreeOfFreedom");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pDOF == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_DegreeOfFreedom (pDOF)");
            }
            // A value beyond the float range leaves the caller's field as it was.
            float* fields[] = {&pDOF->dx, &pDOF->dy, &pDOF->dz, &pDOF->rx, &pDOF->ry, &pDOF->rz};
            for (std::size_t i = 0; i < m_position.dof.size(); ++i)
            {
                TryConvert(*fields[i], m_position.dof[i]);
            }
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_DegreeOfFreedom(VXDegreeOfFreedom dof)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::put_DegreeOfFreedom");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_position.dof = {dof.dx, dof.dy, dof.dz, dof.rx, dof.ry, dof.rz};
            // Written at once like every other change of the record, so a new freedom is not lost when no
            // other position change follows before the model is saved.
            return WriteDataImpl(kPositionStream);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_Fixed(LONG* pFixed)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_Fixed");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pFixed == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_Fixed (pFixed)");
            }
            *pFixed = m_position.fixed ? 1 : 0;
            trace.LogResult(u"fixed = %d", *pFixed, 1);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_Fixed(LONG bFixed)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::put_Fixed");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_position.fixed = bFixed == 1;
            return WriteDataImpl(kPositionStream);
        });
}

// Not offered: the element keeps no temporary fixed state.
template <class TBase> HRESULT IModelElementImpl<TBase>::get_TempFixed(LONG*)
{
    return E_NOTIMPL;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_TempFixed(LONG)
{
    return E_NOTIMPL;
}

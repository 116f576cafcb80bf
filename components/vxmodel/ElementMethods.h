#pragma once

#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/ICurve.h"
#include "components/vxmodel/ICurves.h"
#include "components/vxmodel/IFamilies.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IModel.h"
#include "components/vxmodel/IScan.h"
#include "components/vxmodel/IScans.h"
#include "components/vxmodel/ISurface.h"
#include "components/vxmodel/ISurfaces.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// Methods that the four element kinds (family, scan, curve, surface) share word for word apart from
// the class name in their trace texts. TElement is the element class (on IModelElementImpl).
namespace ElementMethods
{
// The child interface of a collection interface (IScan for IScans).
template <class ICollection> struct ChildOf;
template <> struct ChildOf<IFamilies>
{
    using type = IFamily;
};
template <> struct ChildOf<IScans>
{
    using type = IScan;
};
template <> struct ChildOf<ICurves>
{
    using type = ICurve;
};
template <> struct ChildOf<ISurfaces>
{
    using type = ISurface;
};

// The 64 signature bytes of the element's GUID, one per value, each sign-extended from 8 bits. E_FAIL
// unless 64 values are asked for and the signature has 64 bytes.
template <class TElement>
HRESULT GetSignature(TElement& element, const char16_t* className, LONG nValues, LONG* pValues)
{
    if (CStoreMethod::Refused(element.Model(), kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    const std::u16string scope = std::u16string(className) + u"::GetSignature";
    CMethodTrace trace(&element, scope.c_str());
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pValues == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, (scope + u" (pValues)").c_str());
            }
            const std::string& signature = element.Properties().signature;
            if (nValues != static_cast<LONG>(CElementProperties::kSignatureLength) ||
                signature.size() < CElementProperties::kSignatureLength)
            {
                return E_FAIL;
            }
            for (std::size_t i = 0; i < CElementProperties::kSignatureLength; ++i)
            {
                pValues[i] = static_cast<LONG>(static_cast<signed char>(signature[i]));
            }
            return S_OK;
        });
}

// One of the element's own records and the stream that holds it.
struct SRecordStream
{
    const OLECHAR* name;
    std::function<HRESULT(IArchiveStream*)> transfer;
};

// Read of a family or scan (`scope` "CScan::Read"): the properties, then each record from its stream
// (a missing stream leaves its record; a reader's own failure leaves what it read). The trace of the
// nested calls is off while it runs.
template <class TElement>
HRESULT ReadRecords(TElement& element, const char16_t* scope, std::initializer_list<SRecordStream> records)
{
    if (CStoreMethod::Refused(element.Model(), kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(&element, scope);
    const CMethodTrace::CSuspension quiet;
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = element.ReadProperties();
            for (const SRecordStream& record : records)
            {
                if (SUCCEEDED(hr))
                {
                    hr = element.ReadDataImpl(record.name, record.transfer, nullptr);
                }
            }
            return FAILED(hr) ? CStoreMethod::Fail(element, hr) : S_OK;
        });
}

// Write of a family or scan: the properties, then each record to its stream.
template <class TElement>
HRESULT WriteRecords(TElement& element, const char16_t* scope, std::initializer_list<SRecordStream> records)
{
    if (CStoreMethod::Refused(element.Model(), kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(&element, scope);
    const CMethodTrace::CSuspension quiet;
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = element.WriteProperties();
            for (const SRecordStream& record : records)
            {
                if (SUCCEEDED(hr))
                {
                    hr = element.WriteDataImpl(record.name, record.transfer);
                }
            }
            return FAILED(hr) ? CStoreMethod::Fail(element, hr) : S_OK;
        });
}

// The before and after update of `event` for the element, fired when `enabled` holds; S_OK always
// (the event results are not used).
template <class TElement>
HRESULT UpdateEvent(TElement& element, const char16_t* className, eVXUpdateType event, bool enabled)
{
    const std::u16string scope = std::u16string(className) + u"::UpdateEvent [event = %d]";
    CMethodTrace trace(&element, scope.c_str(), static_cast<int>(event));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (enabled)
            {
                element.FireModelUpdate(element.ElementType(), 1, event);
                element.FireModelUpdate(element.ElementType(), 0, event);
            }
            return S_OK;
        });
}

// UpdateEvent of a curve or surface: fired while the parent family's events are enabled.
template <class TElement>
HRESULT UpdateEventThroughParent(TElement& element, const char16_t* className, eVXUpdateType event)
{
    if (CStoreMethod::Refused(element.Model(), kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CComPtr<IFamily> parent;
    HRESULT hr = element.get_Parent(&parent);
    LONG enabled = 0;
    if (SUCCEEDED(hr) && parent != nullptr)
    {
        hr = parent->get_EventsEnabled(&enabled);
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(element, hr);
    }
    return UpdateEvent(element, className, event, enabled != 0);
}

// The position of the first child of `collection` whose GUID is `guid` (exact compare); S_FALSE and
// -1 when none has it. `reporter` translates a failing call.
template <class TReporter, class ICollection>
HRESULT FindByGUID(TReporter& reporter, CMethodTrace& trace, const char16_t* pointerText,
                   ICollection* collection, BSTR guid, LONG* pPos)
{
    if (pPos == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, pointerText);
    }
    *pPos = -1;
    LONG count = 0;
    HRESULT hr = collection != nullptr ? collection->get_Count(&count) : E_UNEXPECTED;
    const std::u16string_view wanted(guid != nullptr ? guid : u"", SysStringLen(guid));
    for (LONG position = 0; SUCCEEDED(hr) && position < count; ++position)
    {
        CComPtr<typename ChildOf<ICollection>::type> item;
        hr = collection->get_Item(position, &item);
        CComBSTR itemGuid;
        if (SUCCEEDED(hr))
        {
            hr = item->get_GUID(&itemGuid);
        }
        if (SUCCEEDED(hr) && itemGuid.View() == wanted)
        {
            *pPos = position;
            trace.LogResult(u"pos = %d", static_cast<int>(position), 1);
            return S_OK;
        }
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(reporter, hr);
    }
    trace.LogResult(u"pos = %d", -1, 1);
    return S_FALSE;
}

// Adds the child `key` to one of `family`'s collections, as AddFamily and AddScan of the family and
// AddCurve and AddSurface of its geometry do: a present key gives its child and S_FALSE; otherwise,
// bracketed by the family's add update while its events are enabled, the collection creates the child
// and the family issues the child id of its GUID. The new child is the last of the collection.
template <class TReporter, class ICollection, class IItem>
HRESULT AddChild(TReporter& reporter, IFamily* family, ICollection* collection, BSTR key, IItem** ppItem,
                 char16_t kindLetter)
{
    if (ppItem == nullptr)
    {
        return CStoreMethod::Fail(reporter, E_POINTER);
    }
    *ppItem = nullptr;
    // A child's storage is named by its key, and opening the file tells the child's kind by the
    // name's first letter alone: a key of another letter would be saved, then come back as another
    // kind of element or keep the file from opening.
    if (key != nullptr && key[0] != u'\0' && key[0] != kindLetter)
    {
        return CStoreMethod::Fail(reporter, E_INVALIDARG);
    }
    if (collection == nullptr || family == nullptr)
    {
        return CStoreMethod::Fail(reporter, E_UNEXPECTED);
    }
    HRESULT hr = collection->get_ItemKey(key, ppItem);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(reporter, hr);
    }
    if (hr == S_OK)
    {
        return S_FALSE;
    }
    LONG enabled = 0;
    CComPtr<IModel> model;
    CComBSTR familyGuid;
    hr = family->get_EventsEnabled(&enabled);
    if (SUCCEEDED(hr))
    {
        hr = family->get_Model(&model);
    }
    if (SUCCEEDED(hr))
    {
        hr = family->get_GUID(&familyGuid);
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(reporter, hr);
    }
    const bool armed = enabled != 0 && model != nullptr;
    if (armed)
    {
        model->FireModelUpdate(familyGuid, vxFamily, 1, vxUpdateAdd);
    }
    CComPtr<IItem> item;
    hr = collection->get_Add(key, &item);
    CComBSTR guid;
    if (SUCCEEDED(hr))
    {
        hr = item->get_GUID(&guid);
    }
    LONG childId = -1;
    if (SUCCEEDED(hr))
    {
        hr = family->get_ChildID(guid, &childId);
    }
    if (armed)
    {
        model->FireModelUpdate(familyGuid, vxFamily, 0, vxUpdateAdd);
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(reporter, hr);
    }
    *ppItem = item.Detach();
    return S_OK;
}
} // namespace ElementMethods

#pragma once

#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/CChildGuidMap.h"
#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/CModelUpdateScope.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/IChildItfImpl.h"
#include "components/vxmodel/IElementContainer.h"
#include "components/vxmodel/IModel.h"
#include "components/vxmodel/IModelElement.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelErrors.h"
#include "shared/system/ElementType.h"

// The element base that every model element (family, scan, curve, surface) derives from, over the
// store's error reporter of the element's own interface (IErrorImpl<IScan> for a scan):
//
//   class CScan : public CComObjectRoot, public CComCoClass<CScan, &CLSID_Scan>, ...,
//                 public IModelElementImpl<IErrorImpl<IScan>>
//   {
//       CScan() : IModelElementImpl(vxScan) {}
//   };
//
// It implements the IModelElement part once for all four kinds: the model link, identity, names,
// state flags, update events, streams, markers (ModelElementMarkers.h) and positions
// (ModelElementPosition.h). Every COM method follows the store's method shape: the access gate
// through the element's model, the trace scope, pointer checks, failures traced and translated, and
// no exception let out. An element without a model passes every gate, fires no events and marks
// nothing dirty. The element's model is a plain back pointer: the model owns its elements.
template <class TBase> class IModelElementImpl : public IChildItfImpl<TBase, IArchiveStorage, IFamily>
{
public:
    static constexpr const OLECHAR* kPropertiesStream = u"Properties";
    static constexpr const OLECHAR* kPositionStream = u"Position";
    static constexpr const OLECHAR* kMarkersStream = u"Markers";
    static constexpr const OLECHAR* kGuidsStream = u"Guids";

    explicit IModelElementImpl(eVXElementType type);

    // Model link.
    HRESULT get_Model(IModel** ppModel) override;
    HRESULT put_Model(IModel* pModel) override;

    // Identity.
    HRESULT get_GUID(BSTR* pbstrGUID) override;
    HRESULT get_Name(BSTR* pbstrName) override;
    HRESULT put_Name(BSTR bstrName) override;
    HRESULT CreateProperties() override;
    HRESULT ReadProperties() override;
    HRESULT WriteProperties() override;
    // Renews the GUID (bModel not 0) or the updated GUID (bModel 0), writes the properties and returns
    // the element's GUID.
    HRESULT get_UpdatedGUID(LONG bModel, BSTR* pbstrGUID);

    // Position (ModelElementPosition.h).
    HRESULT get_RelativePosition(VXPlane* pRelativePosition) override;
    HRESULT put_RelativePosition(VXPlane relativePosition) override;
    HRESULT get_AbsolutePosition(VXPlane* pAbsolutePosition) override;
    HRESULT put_AbsolutePosition(VXPlane absolutePosition) override;
    HRESULT get_DegreeOfFreedom(VXDegreeOfFreedom* pDOF) override;
    HRESULT put_DegreeOfFreedom(VXDegreeOfFreedom dof) override;
    HRESULT get_Fixed(LONG* pFixed) override;
    HRESULT put_Fixed(LONG bFixed) override;
    HRESULT get_TempFixed(LONG* pbFixed);
    HRESULT put_TempFixed(LONG bFixed);

    // Markers (ModelElementMarkers.h).
    HRESULT get_MarkerCount(LONG* pnCount) override;
    HRESULT RemoveMarker(LONG pos) override;
    HRESULT RemoveAllMarkers() override;
    HRESULT get_Marker(LONG pos, LONG* pID) override;
    HRESULT get_AddMarker(VXPoint* pMarker, LONG* pID) override;
    HRESULT RemoveMarkerID(LONG ID) override;
    HRESULT get_MarkerID(LONG ID, VXPoint* pMarker) override;
    HRESULT SetMarkerID(LONG ID, VXPoint* pMarker) override;

    // State flags.
    HRESULT get_Set(LONG* pbFlag) override { return GetState(vxStateSet, pbFlag); }
    HRESULT put_Set(LONG bFlag) override { return PutState(vxStateSet, bFlag); }
    HRESULT get_Locked(LONG* pbFlag) override { return GetState(vxStateLocked, pbFlag); }
    HRESULT put_Locked(LONG bFlag) override { return PutState(vxStateLocked, bFlag); }
    HRESULT get_Loaded(LONG* pbFlag) override { return GetState(vxStateLoaded, pbFlag); }
    HRESULT put_Loaded(LONG bFlag) override { return PutState(vxStateLoaded, bFlag); }
    HRESULT get_Changed(LONG* pbFlag) override { return GetState(vxStateChanged, pbFlag); }
    HRESULT put_Changed(LONG bFlag) override { return PutState(vxStateChanged, bFlag); }
    HRESULT get_Notified(LONG* pbFlag) override { return GetState(vxStateNotified, pbFlag); }
    HRESULT put_Notified(LONG bFlag) override { return PutState(vxStateNotified, bFlag); }
    HRESULT get_Visible(LONG* pbFlag) override { return GetState(vxStateVisible, pbFlag); }
    HRESULT put_Visible(LONG bFlag) override { return PutState(vxStateVisible, bFlag); }
    HRESULT get_Expanded(LONG* pbFlag) override { return GetState(vxStateExpanded, pbFlag); }
    HRESULT put_Expanded(LONG bFlag) override { return PutState(vxStateExpanded, bFlag); }
    HRESULT get_System(LONG* pbFlag) override { return GetState(vxStateSystem, pbFlag); }
    HRESULT put_System(LONG bFlag) override { return PutState(vxStateSystem, bFlag); }
    HRESULT get_Attached(LONG* pbFlag) override { return GetState(vxStateAttached, pbFlag); }
    HRESULT put_Attached(LONG bFlag) override;
    HRESULT get_TTEnabled(LONG* pbFlag) override { return GetState(vxStateTTEnabled, pbFlag); }
    HRESULT put_TTEnabled(LONG bFlag) override { return PutState(vxStateTTEnabled, bFlag); }
    HRESULT get_Aligned(LONG* pbFlag) override { return GetState(vxStateAligned, pbFlag); }
    HRESULT put_Aligned(LONG bFlag) override { return PutState(vxStateAligned, bFlag); }
    HRESULT get_Merged(LONG* pbFlag) override { return GetState(vxStateMerged, pbFlag); }
    HRESULT put_Merged(LONG bFlag) override { return PutState(vxStateMerged, bFlag); }
    HRESULT get_Decimated(LONG* pbFlag) override { return GetState(vxStateDecimated, pbFlag); }
    HRESULT put_Decimated(LONG bFlag) override { return PutState(vxStateDecimated, bFlag); }
    HRESULT get_RFData(LONG* pbFlag) override { return GetState(vxStateRFData, pbFlag); }
    HRESULT put_RFData(LONG bFlag) override { return PutState(vxStateRFData, bFlag); }
    HRESULT get_HDScan(LONG* pbFlag) override { return GetState(vxStateHDScan, pbFlag); }
    HRESULT put_HDScan(LONG bFlag) override { return PutState(vxStateHDScan, bFlag); }
    HRESULT get_Flag16(LONG* pbFlag) override { return GetState(vxStateFlag16, pbFlag); }
    HRESULT put_Flag16(LONG bFlag) override { return PutState(vxStateFlag16, bFlag); }

    // Update events.
    HRESULT SuspendUpdateEvents();
    HRESULT ResumeUpdateEvents();
    // Fires one OnModelUpdate for this element through its model; S_OK and nothing fired without one.
    HRESULT FireModelUpdate(eVXElementType type, LONG bBefore, eVXUpdateType event);

    // The element operations the base adds after the interface's own; an interface that declares one of
    // them (IFamily) has it served from here.
    virtual HRESULT SetOriginalVersion(ULONG major);
    virtual HRESULT RemoveMarkerEx(LONG pos);
    virtual HRESULT RemoveMarkerIDEx(LONG ID);
    // Recounts the four cached mesh counts. Curves and surfaces count nothing: S_OK, outputs untouched.
    virtual HRESULT _doGetVertexTriangleCount(LONG* pnVertices, LONG* pnTriangles, LONG* pnAttachedVertices,
                                              LONG* pnAttachedTriangles);
    // Called after one of this element's markers was removed. Only a family does something here.
    virtual HRESULT _doRemoveMarkerEx(LONG childId, LONG markerId);

    HRESULT Dump() override;

    // Reached through a family's get_AddMarkerRef: a reference marker to a child's marker.
    HRESULT _doAddMarkerRef(VXLink* pMarkerRef, LONG* pID);

    // Stream access. _doAddStream gives the named stream of the element's storage, adding it when
    // missing; _doGetStream only an existing one (STG_E_FILENOTFOUND otherwise).
    HRESULT _doAddStream(const OLECHAR* name, IArchiveStream** ppStream)
    {
        return StreamOf(name, true, ppStream);
    }
    HRESULT _doGetStream(const OLECHAR* name, IArchiveStream** ppStream)
    {
        return StreamOf(name, false, ppStream);
    }

    // The write step of every element change for one named stream: the gate at level 0, the stream
    // added or opened and sought to 0, `writer(stream)`, then the model marked dirty. A failure is
    // traced and translated. Without a writer, the stream's own record writes it ("Properties",
    // "Position", "Markers"); a properties record that is not valid is refused before the stream is
    // touched.
    template <class Writer> HRESULT WriteDataImpl(const OLECHAR* name, Writer&& writer);
    HRESULT WriteDataImpl(const OLECHAR* name);

    // The read step: the gate at level 0, the existing stream sought to 0 and `reader(stream)`. A stream
    // that is not there is skipped (S_FALSE, the element keeps its data); only a failing seek fails.
    // The reader's own result goes to `readerResult` for callers that want it.
    template <class Reader> HRESULT ReadDataImpl(const OLECHAR* name, Reader&& reader, HRESULT* readerResult);
    HRESULT ReadDataImpl(const OLECHAR* name, HRESULT* readerResult = nullptr);

    // The element's parent family asked for another of its interfaces; E_NOINTERFACE without a parent.
    HRESULT QueryParent(REFIID iid, void** ppInterface);

    eVXElementType ElementType() const { return m_elementType; }
    bool EventsEnabled() const { return m_eventsEnabled; }
    IModel* Model() const { return m_pModel; }
    const CElementProperties& Properties() const { return m_properties; }

protected:
    // Elements are destroyed by their last Release, never through the base.
    ~IModelElementImpl();

    HRESULT GetState(std::uint32_t bit, LONG* pbFlag);
    HRESULT PutState(std::uint32_t bit, LONG bFlag);
    bool Refused(LONG level) const { return CStoreMethod::Refused(m_pModel, level); }
    // The held storage with a reference, or null.
    CComPtr<IArchiveStorage> Storage();
    HRESULT StreamOf(const OLECHAR* name, bool add, IArchiveStream** ppStream);

    IModel* m_pModel = nullptr;
    eVXElementType m_elementType;
    CElementProperties m_properties;
    CElementPosition m_position;
    CMarkerList m_markers;
    CChildGuidMap m_childMap;
    bool m_eventsEnabled = true;
};

// ---------------------------------------------------------------------------------------------------
// Construction and teardown

template <class TBase> IModelElementImpl<TBase>::IModelElementImpl(eVXElementType type) : m_elementType(type)
{
    CMethodTrace trace(this, u"IModelElementImpl::ctor");
}

template <class TBase> IModelElementImpl<TBase>::~IModelElementImpl()
{
    CMethodTrace trace(this, u"IModelElementImpl::~dtor");
    m_pModel = nullptr;
    m_childMap.Clear();
    m_position.Reset();
    m_properties.Reset();
}

// ---------------------------------------------------------------------------------------------------
// Helpers

template <class TBase> CComPtr<IArchiveStorage> IModelElementImpl<TBase>::Storage()
{
    return this->m_pElement;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::QueryParent(REFIID iid, void** ppInterface)
{
    if (ppInterface == nullptr)
    {
        return E_POINTER;
    }
    *ppInterface = nullptr;
    if (this->m_pParent == nullptr)
    {
        return E_NOINTERFACE;
    }
    return static_cast<IUnknown*>(this->m_pParent)->QueryInterface(iid, ppInterface);
}

template <class TBase>
HRESULT IModelElementImpl<TBase>::StreamOf(const OLECHAR* name, bool add, IArchiveStream** ppStream)
{
    CMethodTrace trace(this,
                       add ? u"IModelElementImpl::_doAddStream [name = \"%s\"]"
                           : u"IModelElementImpl::_doGetStream [name = \"%s\"]",
                       name);
    *ppStream = nullptr;
    CComPtr<IArchiveStorage> storage = Storage();
    if (!storage)
    {
        return CStoreMethod::Fail(*this, E_UNEXPECTED);
    }
    trace.WriteLine(u"Get this model element's streams.", 1);
    CComPtr<IArchiveStreams> streams;
    HRESULT hr = storage->get_Streams(&streams);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    CComBSTR key(name);
    if (add)
    {
        trace.WriteLine(u"Add/Get a stream with the specified name.", 1);
        hr = streams->get_Add(key, ppStream);
    }
    else
    {
        trace.WriteLine(u"Get the stream with the specified name.", 1);
        hr = streams->get_ItemKey(key, ppStream);
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    if (*ppStream == nullptr)
    {
        return add ? CStoreMethod::Fail(*this, E_UNEXPECTED) : STG_E_FILENOTFOUND;
    }
    return S_OK;
}

template <class TBase>
template <class Writer>
HRESULT IModelElementImpl<TBase>::WriteDataImpl(const OLECHAR* name, Writer&& writer)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::WriteDataImpl [name = \"%s\"]", name);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CComPtr<IArchiveStream> stream;
            HRESULT hr = _doAddStream(name, &stream);
            if (FAILED(hr))
            {
                return hr;
            }
            hr = stream->Seek(0);
            if (SUCCEEDED(hr))
            {
                hr = writer(stream.Get());
            }
            if (SUCCEEDED(hr) && m_pModel != nullptr)
            {
                hr = m_pModel->SetDirty();
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::WriteDataImpl(const OLECHAR* name)
{
    const std::u16string_view stream(name);
    if (stream == kPropertiesStream)
    {
        // A record that cannot be stored whole is refused before the stream is touched.
        if (!m_properties.IsValid())
        {
            if (Refused(kVXAccessRead))
            {
                return E_NOTIMPL;
            }
            CMethodTrace trace(this, u"IModelElementImpl::WriteDataImpl [name = \"%s\"]", name);
            return CStoreMethod::Fail(*this, vxErrorInvalidGUID);
        }
        return WriteDataImpl(name, [&](IArchiveStream* s) { return m_properties.Serialize(s, false); });
    }
    if (stream == kPositionStream)
    {
        return WriteDataImpl(name, [&](IArchiveStream* s) { return m_position.Write(s); });
    }
    if (stream == kMarkersStream)
    {
        return WriteDataImpl(name, [&](IArchiveStream* s) { return m_markers.Write(s); });
    }
    if (stream == kGuidsStream)
    {
        return WriteDataImpl(name, [&](IArchiveStream* s) { return m_childMap.Write(s); });
    }
    return E_INVALIDARG;
}

template <class TBase>
template <class Reader>
HRESULT IModelElementImpl<TBase>::ReadDataImpl(const OLECHAR* name, Reader&& reader, HRESULT* readerResult)
{
    if (readerResult != nullptr)
    {
        *readerResult = S_FALSE;
    }
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::ReadDataImpl [name = \"%s\"]", name);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CComPtr<IArchiveStream> stream;
            if (_doGetStream(name, &stream) != S_OK)
            {
                return S_FALSE;
            }
            HRESULT hr = stream->Seek(0);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            hr = reader(stream.Get());
            if (readerResult != nullptr)
            {
                *readerResult = hr;
            }
            return S_OK;
        });
}

template <class TBase>
HRESULT IModelElementImpl<TBase>::ReadDataImpl(const OLECHAR* name, HRESULT* readerResult)
{
    const std::u16string_view stream(name);
    if (stream == kPropertiesStream)
    {
        return ReadDataImpl(
            name, [&](IArchiveStream* s) { return m_properties.Serialize(s, true); }, readerResult);
    }
    if (stream == kPositionStream)
    {
        return ReadDataImpl(
            name, [&](IArchiveStream* s) { return m_position.Read(s); }, readerResult);
    }
    if (stream == kMarkersStream)
    {
        return ReadDataImpl(
            name, [&](IArchiveStream* s) { return m_markers.Read(s); }, readerResult);
    }
    if (stream == kGuidsStream)
    {
        return ReadDataImpl(
            name, [&](IArchiveStream* s) { return m_childMap.Read(s); }, readerResult);
    }
    return E_INVALIDARG;
}

// ---------------------------------------------------------------------------------------------------
// Model link

template <class TBase> HRESULT IModelElementImpl<TBase>::get_Model(IModel** ppModel)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_Model");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (ppModel == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_Model (ppModel)");
            }
            if (m_pModel != nullptr)
            {
                m_pModel->AddRef();
            }
            *ppModel = m_pModel;
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_Model(IModel* pModel)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::put_Model");
    m_pModel = pModel;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------
// Identity

template <class TBase> HRESULT IModelElementImpl<TBase>::get_GUID(BSTR* pbstrGUID)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_GUID");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbstrGUID == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_GUID (pbstrGUID)");
            }
            BSTR text = SysAllocStringUtf8(m_properties.guid);
            if (text == nullptr)
            {
                CMethodTrace error(u"ERROR (%d)", static_cast<int>(E_POINTER));
                return this->SetModelError(u"vxErrorInvalidPointer", E_POINTER);
            }
            *pbstrGUID = text;
            trace.LogResult(u"Get GUID = \"%s\"", text, 1);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_Name(BSTR* pbstrName)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_Name");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbstrName == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_Name (pbstrName)");
            }
            *pbstrName = nullptr;
            CComPtr<IArchiveStorage> storage = Storage();
            if (!storage)
            {
                return CStoreMethod::Fail(*this, E_UNEXPECTED);
            }
            HRESULT hr = storage->get_Name(pbstrName);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.LogResult(u"name = \"%s\"", *pbstrName != nullptr ? *pbstrName : u"", 1);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_Name(BSTR bstrName)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::put_Name [name = \"%s\"]",
                       bstrName != nullptr ? bstrName : u"");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CComPtr<IArchiveStorage> storage = Storage();
            if (!storage)
            {
                return CStoreMethod::Fail(*this, E_UNEXPECTED);
            }
            CComBSTR oldName;
            HRESULT hr = storage->get_Name(&oldName);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.WriteLine(u"Set the wrapped element's name.", 1);
            hr = storage->put_Name(bstrName);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (oldName.Length() > 0)
            {
                trace.WriteLine(u"Rename the key in the parent's storage collection.", 1);
                CComPtr<IElementContainer> container;
                hr = QueryParent(IElementContainer::Iid, reinterpret_cast<void**>(&container));
                // The root family has no parent and so no key to follow its name.
                if (hr != E_NOINTERFACE || container)
                {
                    if (SUCCEEDED(hr))
                    {
                        hr = container->RenameChildKey(m_elementType, oldName, bstrName);
                    }
                    if (FAILED(hr))
                    {
                        return CStoreMethod::Fail(*this, hr);
                    }
                }
            }
            if (m_pModel != nullptr)
            {
                hr = m_pModel->SetDirty();
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
            }
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::CreateProperties()
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::CreateProperties");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_properties.state = 0;
            if (CElementProperties::NewGUID(m_properties.guid, m_properties.signature))
            {
                CElementProperties::NewGUID(m_properties.updatedGUID, m_properties.updatedSignature);
            }
            return WriteProperties();
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::ReadProperties()
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::ReadProperties");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            // A damaged record is loaded as far as it could be read; validity is asked separately.
            // Only a family keeps a child map.
            const bool family = m_elementType == vxFamily;
            const OLECHAR* const streams[] = {family ? kGuidsStream : nullptr, kPropertiesStream,
                                              kPositionStream, kMarkersStream};
            for (const OLECHAR* name : streams)
            {
                HRESULT hr = name != nullptr ? ReadDataImpl(name) : S_OK;
                if (FAILED(hr))
                {
                    return hr;
                }
            }
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::WriteProperties()
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::WriteProperties");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = WriteDataImpl(kPropertiesStream);
            if (FAILED(hr))
            {
                return hr;
            }
            return WriteDataImpl(kPositionStream);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::get_UpdatedGUID(LONG bModel, BSTR* pbstrGUID)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::get_UpdatedGUID");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbstrGUID == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"IModelElementImpl::get_UpdatedGUID (pbstrGUID)");
            }
            m_properties.RenewGUIDs(bModel != 0 ? 1 : 2);
            HRESULT hr = WriteProperties();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            return get_GUID(pbstrGUID);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::SetOriginalVersion(ULONG major)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::SetOriginalVersion [major = %d]", static_cast<int>(major));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (major != 0 && major < m_properties.origMajor)
            {
                m_properties.origMajor = major;
            }
            HRESULT hr = WriteProperties();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            return m_properties.origMajor == major ? S_OK : S_FALSE;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::Dump()
{
    CMethodTrace trace(this, u"IModelElementImpl::Dump");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const std::u16string guid = Utf8ToUtf16(m_properties.guid);
            trace.LogResult(u"type = %d", static_cast<int>(m_elementType), 1);
            trace.LogResult(u"guid = \"%s\"", guid.c_str(), 1);
            trace.LogResult(u"state = %d", static_cast<int>(m_properties.state), 1);
            trace.LogResult(u"markers = %d", static_cast<int>(m_markers.Count()), 1);
            return S_OK;
        });
}

// ---------------------------------------------------------------------------------------------------
// State flags

template <class TBase> HRESULT IModelElementImpl<TBase>::GetState(std::uint32_t bit, LONG* pbFlag)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    const bool attached = bit == vxStateAttached;
    CMethodTrace trace(this, attached ? u"IModelElementImpl::get_Attached" : u"IModelElementImpl::get_STATE");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbFlag == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, attached
                                                               ? u"IModelElementImpl::get_Attached (pbFlag)"
                                                               : u"IModelElementImpl::get_STATE (pbFlag)");
            }
            *pbFlag = m_properties.GetState(bit) ? 1 : 0;
            trace.LogResult(u"flag = %d", static_cast<int>(*pbFlag), 1);
            return S_OK;
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::PutState(std::uint32_t bit, LONG bFlag)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::put_STATE [flag = %d]", bFlag == 1 ? 1 : 0);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            m_properties.SetState(bit, bFlag == 1);
            return WriteDataImpl(kPropertiesStream);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::put_Attached(LONG bFlag)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::put_Attached [flag = %d]", bFlag == 1 ? 1 : 0);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CModelUpdateScope scope(this, bFlag == 1 ? vxUpdateAttach : vxUpdateDetach, m_elementType,
                                    m_eventsEnabled);
            m_properties.SetState(vxStateAttached, bFlag == 1);
            m_properties.vertexCount = CElementProperties::kNotCounted;
            m_properties.triangleCount = CElementProperties::kNotCounted;
            m_properties.attachedVertexCount = CElementProperties::kNotCounted;
            m_properties.attachedTriangleCount = CElementProperties::kNotCounted;
            LONG counts[4] = {};
            HRESULT hr = _doGetVertexTriangleCount(&counts[0], &counts[1], &counts[2], &counts[3]);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            return WriteDataImpl(kPropertiesStream);
        });
}

template <class TBase> HRESULT IModelElementImpl<TBase>::_doGetVertexTriangleCount(LONG*, LONG*, LONG*, LONG*)
{
    return S_OK;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::_doRemoveMarkerEx(LONG, LONG)
{
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------
// Update events

template <class TBase> HRESULT IModelElementImpl<TBase>::SuspendUpdateEvents()
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::SuspendUpdateEvents");
    m_eventsEnabled = false;
    return S_OK;
}

template <class TBase> HRESULT IModelElementImpl<TBase>::ResumeUpdateEvents()
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"IModelElementImpl::ResumeUpdateEvents");
    m_eventsEnabled = true;
    return S_OK;
}

template <class TBase>
HRESULT IModelElementImpl<TBase>::FireModelUpdate(eVXElementType type, LONG bBefore, eVXUpdateType event)
{
    if (m_pModel == nullptr)
    {
        return S_OK;
    }
    CComBSTR guid = CComBSTR::FromUtf8(m_properties.guid);
    return m_pModel->FireModelUpdate(guid, type, bBefore, event);
}

#include "components/vxmodel/ModelElementMarkers.h"
#include "components/vxmodel/ModelElementPosition.h"

#include "components/vxmodel/CArchiveStorage.h"

#include "compat/com/ComApi.h"
#include "components/vxmodel/CArchiveStorages.h"
#include "components/vxmodel/CArchiveStream.h"
#include "components/vxmodel/CArchiveStreams.h"

namespace
{
// Creates a collection object, hands it out through `object` and keeps its class pointer.
template <class TCollection, class ICollection>
HRESULT MakeCollection(IArchiveStorage* parent, CComPtr<ICollection>& object, TCollection*& collection)
{
    CComObject<TCollection>* created = nullptr;
    HRESULT hr = CComObject<TCollection>::CreateInstance(&created);
    if (FAILED(hr))
    {
        return hr;
    }
    object = created;
    collection = created;
    return object->put_Parent(parent);
}

// Storages nested deeper than this are refused: a damaged or hostile file could otherwise nest
// them deep enough to exhaust the stack of the recursive load. Model trees are a few levels deep.
constexpr int kMaxLoadDepth = 256;
thread_local int t_loadDepth = 0;

struct SLoadDepth
{
    SLoadDepth() { ++t_loadDepth; }
    ~SLoadDepth() { --t_loadDepth; }
};

// The name of an enumerated element, freed with the entry.
struct SStatName
{
    ~SStatName() { CoTaskMemFree(stat.pwcsName); }
    STATSTG stat{};
};
} // namespace

CArchiveStorage::CArchiveStorage()
{
    CMethodTrace trace(this, u"CArchiveStorage::ctor");
}

CArchiveStorage::~CArchiveStorage()
{
    CMethodTrace trace(this, u"CArchiveStorage::~dtor");
}

HRESULT CArchiveStorage::FinalConstruct()
{
    CMethodTrace trace(this, u"CArchiveStorage::FinalConstruct");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.WriteLine(u"Create and initialize m_pStorages.", 1);
            HRESULT hr = MakeCollection(this, m_pStorages, m_storages);
            if (SUCCEEDED(hr))
            {
                trace.WriteLine(u"Create and initialize m_pStreams.", 1);
                hr = MakeCollection(this, m_pStreams, m_streams);
            }
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        });
}

void CArchiveStorage::FinalRelease()
{
    CMethodTrace trace(this, u"CArchiveStorage::FinalRelease");
    trace.WriteLine(u"Release m_pStreams and m_pStorages.", 1);
    m_streams = nullptr;
    m_pStreams.Release();
    m_storages = nullptr;
    m_pStorages.Release();
}

HRESULT CArchiveStorage::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CArchiveStorage::get_RefCount(LONG* count)
{
    if (count == nullptr)
    {
        return E_POINTER;
    }
    *count = GetRefCount();
    return S_OK;
}

HRESULT CArchiveStorage::Dump()
{
    return S_OK;
}

HRESULT CArchiveStorage::Load(eVXFileOpenMode openmode)
{
    CMethodTrace trace(this, u"CArchiveStorage::Load [openmode = %d]", static_cast<int>(openmode));
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            const SLoadDepth depth;
            if (t_loadDepth > kMaxLoadDepth)
            {
                return CStoreMethod::Fail(vxErrorUnsupportedFile);
            }
            trace.WriteLine(u"Empty m_pStorages and m_pStreams.", 1);
            m_storages->ReleaseAll();
            m_streams->ReleaseAll();
            trace.WriteLine(u"Enumerate streams and storages.", 1);
            CComPtr<IEnumSTATSTG> elements;
            if (m_pElement == nullptr || FAILED(m_pElement->EnumElements(0, nullptr, 0, &elements)))
            {
                return S_OK;
            }
            for (;;)
            {
                SStatName element;
                if (elements->Next(1, &element.stat, nullptr) != S_OK)
                {
                    return S_OK;
                }
                const HRESULT hr = LoadChild(element.stat, openmode);
                if (hr != S_OK)
                {
                    return hr;
                }
            }
        });
}

HRESULT CArchiveStorage::LoadChild(const STATSTG& element, eVXFileOpenMode openmode)
{
    const CComBSTR name(element.pwcsName);
    HRESULT hr = S_OK;
    if (element.type == STGTY_STORAGE)
    {
        CMethodTrace scope(this, u"STORAGE : Open and Load [name = \"%s\"]", element.pwcsName);
        CComPtr<IArchiveStorage> child;
        hr = m_pStorages->get_Open(name, openmode, &child);
        if (SUCCEEDED(hr))
        {
            hr = child->Load(openmode);
        }
    }
    else if (element.type == STGTY_STREAM)
    {
        CMethodTrace scope(this, u"STREAM : Open [name = \"%s\"]", element.pwcsName);
        CComPtr<IArchiveStream> child;
        hr = m_pStreams->get_Open(name, openmode, &child);
    }
    else
    {
        return E_FAIL;
    }
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CArchiveStorage::get_Storages(IArchiveStorages** storages)
{
    CMethodTrace trace(this, u"CArchiveStorage::get_Storages");
    if (storages == nullptr)
    {
        return CStoreMethod::Fail(*this, E_POINTER);
    }
    *storages = m_pStorages.Get();
    (*storages)->AddRef();
    trace.LogResult(u"IArchiveStorages* = {%x}", static_cast<const void*>(*storages), 1);
    return S_OK;
}

HRESULT CArchiveStorage::get_Streams(IArchiveStreams** streams)
{
    CMethodTrace trace(this, u"CArchiveStorage::get_Streams");
    if (streams == nullptr)
    {
        return CStoreMethod::Fail(*this, E_POINTER);
    }
    *streams = m_pStreams.Get();
    (*streams)->AddRef();
    trace.LogResult(u"IArchiveStreams* = {%x}", static_cast<const void*>(*streams), 1);
    return S_OK;
}

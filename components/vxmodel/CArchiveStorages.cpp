#include "components/vxmodel/CArchiveStorages.h"

#include "components/vxmodel/CArchiveStorage.h"

CArchiveStorages::CArchiveStorages() : IArchiveCollectionImpl(u"CArchiveStorages")
{
    CMethodTrace trace(this, u"CArchiveStorages::ctor");
}

CArchiveStorages::~CArchiveStorages()
{
    CMethodTrace trace(this, u"CArchiveStorages::~dtor");
}

HRESULT CArchiveStorages::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CArchiveStorages::_doRemove(IArchiveStorage* item)
{
    CMethodTrace trace(this, u"CArchiveStorages::_doRemove");
    CComBSTR name;
    HRESULT hr = item->get_Name(&name);
    CComPtr<IStorage> parent;
    if (SUCCEEDED(hr))
    {
        hr = ParentStorage(parent);
    }
    if (SUCCEEDED(hr))
    {
        hr = parent->DestroyElement(name);
    }
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

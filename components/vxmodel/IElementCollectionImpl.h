#pragma once

#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/CCorrespondenceList.h"
#include "components/vxmodel/CElementProperties.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IArchiveStorages.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/IKeyItfCollectionImpl.h"
#include "components/vxmodel/IModel.h"

#include <string>

// What the four element collections of a family share. A child is a sub-storage of the owning
// family's storage named by its key: creating one adds that sub-storage, gives it to the new element
// and has the element write its first properties (a new GUID with its signature, "Properties" and
// "Position"); opening one only makes the element, which the family's loader then gives its storage.
// Either way the child gets the family's model and the family as its parent. The class names itself in
// the trace texts ("CScans").
//
// The collections do not check the first letter of a key; the family's loader needs it to tell the
// kind of a stored child, so the family's own adders are the place to give proper keys.
template <class ICollection, class IItem, class CItem>
class IElementCollectionImpl : public IKeyItfCollectionImpl<ICollection, IItem, CItem, IFamily>
{
public:
    explicit IElementCollectionImpl(const OLECHAR* className) : m_className(className)
    {
        CMethodTrace trace(this, ScopeText(u"::ctor").c_str());
    }

    HRESULT _doInitialize(const OLECHAR* key, IItem* item) override
    {
        CMethodTrace trace(this, ScopeText(u"::_doInitialize [key = \"%s\"]").c_str(), key);
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                CComPtr<IModel> model;
                HRESULT hr = this->m_pParent != nullptr ? this->m_pParent->get_Model(&model) : S_OK;
                if (SUCCEEDED(hr))
                {
                    hr = item->put_Model(model);
                }
                if (SUCCEEDED(hr))
                {
                    hr = item->put_Parent(this->m_pParent);
                }
                return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
            });
    }

    HRESULT _doCreate(eVXFileOpenMode openmode, const OLECHAR* key, IItem* item) override
    {
        CMethodTrace trace(this, ScopeText(u"::_doCreate [key = \"%s\"]").c_str(), key);
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                CComPtr<IArchiveStorages> storages;
                HRESULT hr = ParentStorages(storages);
                CComPtr<IArchiveStorage> storage;
                if (SUCCEEDED(hr))
                {
                    hr = storages->get_Add(CComBSTR(key), &storage);
                }
                if (SUCCEEDED(hr))
                {
                    hr = item->put_Element(storage);
                }
                if (SUCCEEDED(hr))
                {
                    hr = item->CreateProperties();
                }
                if (FAILED(hr))
                {
                    return CStoreMethod::Fail(*this, hr);
                }
                return _doInitialize(key, item);
            });
    }

    // The owning family goes while others may still hold this collection: the children forget the
    // family and the collection holds no family any more, so that nothing here reaches the family
    // after it is gone. The children stay in the list until the collection goes.
    void ForgetParent()
    {
        for (auto& record : this->m_items)
        {
            this->Forget(*record.item);
        }
        this->m_pParent = nullptr;
    }

protected:
    ~IElementCollectionImpl() { CMethodTrace trace(this, ScopeText(u"::~dtor").c_str()); }

    std::u16string ScopeText(const OLECHAR* method) const { return m_className + method; }

    // The owning family's storage's collection of sub-storages; E_UNEXPECTED without a family or a
    // storage.
    HRESULT ParentStorages(CComPtr<IArchiveStorages>& storages)
    {
        storages.Release();
        CComPtr<IArchiveStorage> storage;
        HRESULT hr = this->m_pParent != nullptr ? this->m_pParent->get_Element(&storage) : E_UNEXPECTED;
        if (SUCCEEDED(hr) && storage == nullptr)
        {
            hr = E_UNEXPECTED;
        }
        if (SUCCEEDED(hr))
        {
            hr = storage->get_Storages(&storages);
        }
        return hr;
    }

    // Removes the child's sub-storage, named by the child's Name, from the owning family's storage.
    HRESULT RemoveStorage(IItem* item)
    {
        CComBSTR name;
        HRESULT hr = item->get_Name(&name);
        CComPtr<IArchiveStorages> storages;
        if (SUCCEEDED(hr))
        {
            hr = ParentStorages(storages);
        }
        if (SUCCEEDED(hr))
        {
            hr = storages->RemoveKey(name);
        }
        return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
    }

    // What the owning family holds about a child that goes: the correspondences that name its child
    // id and, for a scan, the duplicates that name its position among the family's scans; then the
    // family's own streams are written again. Asking the child id issues one when the child had none,
    // so that the id is never given to another child; a damaged GUID gets none. Nothing without a
    // parent family.
    HRESULT ForgetInParent(IItem* item, bool scan)
    {
        CComPtr<IFamily> parent;
        HRESULT hr = item->get_Parent(&parent);
        if (FAILED(hr) || parent == nullptr)
        {
            return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
        }
        CComBSTR guid;
        hr = item->get_GUID(&guid);
        LONG childId = -1;
        if (SUCCEEDED(hr) && guid.Length() == CElementProperties::kGuidLength)
        {
            hr = parent->get_ChildID(guid, &childId);
        }
        LONG position = -1;
        if (SUCCEEDED(hr) && scan)
        {
            hr = parent->get_FindScanGUID(guid, &position);
        }
        if (SUCCEEDED(hr) && childId >= 0)
        {
            hr = RemoveNaming(parent, childId, &IFamily::get_CorrespondenceCount,
                              &IFamily::get_Correspondence, &IFamily::RemoveCorrespondence);
        }
        if (SUCCEEDED(hr) && position >= 0)
        {
            hr = RemoveNaming(parent, position, &IFamily::get_DuplicateCount, &IFamily::get_Duplicate,
                              &IFamily::RemoveDuplicate);
        }
        if (SUCCEEDED(hr))
        {
            hr = parent->Write();
        }
        return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
    }

private:
    // Removes, last first, every record of one of the family's lists whose first or second scan is
    // `scan`.
    static HRESULT RemoveNaming(IFamily* family, LONG scan, HRESULT (IFamily::*count)(LONG*),
                                HRESULT (IFamily::*get)(LONG, VXCorrespondence*),
                                HRESULT (IFamily::*remove)(LONG))
    {
        LONG n = 0;
        HRESULT hr = (family->*count)(&n);
        for (LONG pos = n - 1; SUCCEEDED(hr) && pos >= 0; --pos)
        {
            VXCorrespondence record{};
            hr = (family->*get)(pos, &record);
            if (SUCCEEDED(hr) && (record.scan1 == scan || record.scan2 == scan))
            {
                hr = (family->*remove)(pos);
            }
        }
        return hr;
    }

    std::u16string m_className;
};

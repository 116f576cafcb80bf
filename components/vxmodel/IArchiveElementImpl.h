#pragma once

#include "compat/cfb/CfbName.h"
#include "compat/cfb/IStream.h"
#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "components/vxmodel/IArchiveStorages.h"
#include "components/vxmodel/IArchiveStreams.h"
#include "components/vxmodel/IChildItfImpl.h"

#include <string>
#include <type_traits>

// A storage or stream of the model file as a child: its name in its parent storage, at most 31
// characters. Renaming a named child renames its element in the parent storage and its key in the
// parent's collection of its own kind (storages or streams).
template <class TBase, class TElement, class TParent>
class IArchiveElementImpl : public IChildItfImpl<TBase, TElement, TParent>
{
public:
    IArchiveElementImpl() { CMethodTrace trace(this, u"IArchiveElementImpl::ctor"); }

    HRESULT get_Name(BSTR* name) override
    {
        CMethodTrace trace(this, u"IArchiveElementImpl::get_Name");
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                if (name == nullptr)
                {
                    return CStoreMethod::InvalidPointer(trace, u"IArchiveElementImpl::get_Name (pbstrName)");
                }
                *name = nullptr;
                const HRESULT hr = CStoreMethod::Allocate([&] { *name = CopyText(m_name); });
                if (FAILED(hr))
                {
                    return hr;
                }
                trace.LogResult(u"name = \"%s\"", m_name.c_str(), 1);
                return S_OK;
            });
    }

    HRESULT put_Name(BSTR name) override
    {
        const std::u16string_view newName =
            name != nullptr ? std::u16string_view(name) : std::u16string_view();
        CMethodTrace trace(this, u"IArchiveElementImpl::put_Name [name = \"%s\"]",
                           name != nullptr ? name : u"");
        return CStoreMethod::Run(
            [&]() -> HRESULT
            {
                std::u16string oldName;
                HRESULT hr = CStoreMethod::Allocate(
                    [&]
                    {
                        oldName = m_name;
                        if (newName.size() > CCfbName::kMaxLength)
                        {
                            trace.LogResult(u"Warning : Element name too long (%d).",
                                            static_cast<int>(newName.size()), 1);
                        }
                        m_name = CCfbName::Truncate(newName);
                    });
                if (FAILED(hr) || oldName.empty())
                {
                    return hr;
                }
                if (this->m_pParent == nullptr)
                {
                    // A child its parent has let go of can no longer reach the file.
                    m_name = oldName;
                    return CStoreMethod::Fail(*this, E_UNEXPECTED);
                }
                trace.WriteLine(u"Rename the wrapped element.", 1);
                CComPtr<IStorage> parentStorage;
                hr = this->m_pParent->get_Element(&parentStorage);
                if (SUCCEEDED(hr))
                {
                    hr = parentStorage != nullptr
                             ? parentStorage->RenameElement(oldName.c_str(), m_name.c_str())
                             : E_UNEXPECTED;
                }
                if (FAILED(hr))
                {
                    // The name stays the element's name in the file.
                    m_name = oldName;
                    return CStoreMethod::Fail(*this, hr);
                }
                trace.WriteLine(u"Rename the key in the parent's storage collection.", 1);
                const CComBSTR oldKey(oldName.c_str());
                const CComBSTR newKey(newName.data(), static_cast<UINT>(newName.size()));
                if constexpr (std::is_same_v<TElement, IStream>)
                {
                    CComPtr<IArchiveStreams> streams;
                    hr = this->m_pParent->get_Streams(&streams);
                    if (SUCCEEDED(hr))
                    {
                        hr = streams->Rename(oldKey, newKey);
                    }
                }
                else
                {
                    CComPtr<IArchiveStorages> storages;
                    hr = this->m_pParent->get_Storages(&storages);
                    if (SUCCEEDED(hr))
                    {
                        hr = storages->Rename(oldKey, newKey);
                    }
                }
                return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
            });
    }

protected:
    ~IArchiveElementImpl()
    {
        CMethodTrace trace(this, u"IArchiveElementImpl::~dtor");
        m_name.clear();
    }

    // A new BSTR with `text`; throws std::bad_alloc when there is no memory for it.
    static BSTR CopyText(const std::u16string& text)
    {
        BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (copy == nullptr)
        {
            throw std::bad_alloc();
        }
        return copy;
    }

    std::u16string m_name;
};

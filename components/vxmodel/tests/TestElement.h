#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/IElementContainer.h"
#include "components/vxmodel/IErrorImpl.h"
#include "components/vxmodel/IModelElementImpl.h"
#include "shared/system/Error.h"

#include <string>
#include <vector>

// The interface of the tests' element kind: the element base and nothing else.
class ITestElement : public IModelElement
{
public:
    static constexpr IID Iid = MakeGuid("52A91E9B-5552-458D-A5AE-1F8A9A1A9E36");

protected:
    ~ITestElement() = default;
};

inline constexpr CLSID CLSID_TestElement = MakeGuid("37ECE83D-48B4-4EB5-B6BD-72A5B3840E97");

// An element kind built on the element base, as the store's kinds are. Its type is the tests' to
// choose, and its mesh count can be made to fail.
template <class I, const CLSID* pclsid>
class CTestElementOf : public CComObjectRoot,
                       public CComCoClass<CTestElementOf<I, pclsid>, pclsid>,
                       public IModelElementImpl<IErrorImpl<I>>
{
public:
    using Base = IModelElementImpl<IErrorImpl<I>>;

    CTestElementOf() : Base(vxCurve) {}

    HRESULT Error(const OLECHAR* description, HRESULT code) override
    {
        return CComCoClass<CTestElementOf, pclsid>::Error(description, GUID_NULL, code);
    }
    HRESULT get_RefCount(LONG* pRefCount) override
    {
        *pRefCount = this->GetRefCount();
        return S_OK;
    }
    HRESULT Read() override { return S_OK; }
    HRESULT Write() override { return S_OK; }
    HRESULT _doGetVertexTriangleCount(LONG*, LONG*, LONG*, LONG*) override
    {
        ++countCalls;
        if (countThrows)
        {
            throw new CError(new CError(nullptr, "no mesh"), "count failed");
        }
        return countResult;
    }

    void SetType(eVXElementType type) { this->m_elementType = type; }
    CElementProperties& Record() { return this->m_properties; }
    CChildGuidMap& ChildMap() { return this->m_childMap; }

    int countCalls = 0;
    HRESULT countResult = S_OK;
    bool countThrows = false;
};

class CTestElement : public CTestElementOf<ITestElement, &CLSID_TestElement>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, ITestElement>, ComEntry<IModelElement, ITestElement>,
                           ComEntry<ITestElement>>;
};

// A family as its children see it, recording the renames its children ask of it.
class CTestFamily : public CFamily
{
public:
    struct SRename
    {
        eVXElementType type;
        std::u16string oldKey;
        std::u16string newKey;
    };

    HRESULT RenameChildKey(eVXElementType type, BSTR oldKey, BSTR newKey) override
    {
        renames.push_back({type, oldKey != nullptr ? oldKey : u"", newKey != nullptr ? newKey : u""});
        return renameResult;
    }

    std::vector<SRename> renames;
    HRESULT renameResult = S_OK;
};

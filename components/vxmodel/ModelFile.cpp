// The Model object's file life cycle: create, open, save, save as, close, checkpoints and working files.
#include "components/vxmodel/CWorkingFiles.h"
#include "components/vxmodel/Model.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelAccess.h"

#include "compat/com/ComBstr.h"

namespace
{
std::u16string TextOf(BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", SysStringLen(text));
}
} // namespace

HRESULT CModel::CreatePrivateModel(IModel* pClient, IModel** ppModel)
{
    if (ppModel == nullptr)
    {
        return E_POINTER;
    }
    *ppModel = nullptr;
    CComPtr<IModel> model;
    HRESULT hr = CModel::CreateInstance(&model);
    if (FAILED(hr))
    {
        return hr;
    }
    if (pClient != nullptr && pClient->AccessLevel(kVXAccessFull) == S_OK)
    {
        hr = model->AccessKey(VXAccessConstant());
        if (FAILED(hr))
        {
            return hr;
        }
    }
    *ppModel = model.Detach();
    return S_OK;
}

std::vector<std::u16string> CModel::LeftoverWorkingFiles(BSTR bstrFileName)
{
    std::vector<std::u16string> names;
    for (const CWorkingFiles::SLeftover& leftover : CWorkingFiles::FindLeftovers(TextOf(bstrFileName)))
    {
        names.push_back(leftover.name);
    }
    return names;
}

LONG CModel::RemoveLeftoverWorkingFiles(BSTR bstrFileName, LONG bAll)
{
    return static_cast<LONG>(CWorkingFiles::RemoveLeftovers(TextOf(bstrFileName), bAll != 0).size());
}

HRESULT CModel::_GetTempFileName(BSTR fileName, BSTR* pbstrTempName, bool backup)
{
    CMethodTrace trace(this, u"CModel::_GetTempFileName");
    std::u16string name;
    HRESULT hr = CWorkingFiles::NextName(TextOf(fileName), backup, name);
    if (FAILED(hr))
    {
        return hr;
    }
    *pbstrTempName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    return *pbstrTempName != nullptr ? S_OK : E_OUTOFMEMORY;
}

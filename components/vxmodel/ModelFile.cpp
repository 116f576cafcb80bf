// The Model object's file life cycle: create, open, save, save as, close, checkpoints and working files.
#include "components/vxmodel/CArchiveModel.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/CTea.h"
#include "components/vxmodel/CWorkingFiles.h"
#include "components/vxmodel/ElementSignature.h"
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

CComBSTR BstrOf(const std::u16string& text)
{
    return CComBSTR(text.data(), static_cast<UINT>(text.size()));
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

void CModel::TidyLeftovers(CMethodTrace& trace, const std::u16string& modelFile)
{
    CWorkingFiles::RemoveLeftovers(modelFile, false);
    for (const CWorkingFiles::SLeftover& leftover : CWorkingFiles::FindLeftovers(modelFile))
    {
        trace.LogResult(u"Leftover working file \"%s\" kept for recovery.", leftover.name.c_str(), 99);
    }
}

HRESULT CModel::CheckRootSignature(CMethodTrace& trace, bool signatureRequired)
{
    CComBSTR guid;
    HRESULT hr = m_pRootFamily->get_GUID(&guid);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    const std::string guidText = guid.ToUtf8();
    trace.LogResult(u"Root GUID = \"%s\".", guid, 2);
    LONG values[64] = {};
    hr = m_pRootFamily->GetSignature(64, values);
    if (FAILED(hr) && signatureRequired)
    {
        return CStoreMethod::Fail(vxErrorInvalidGUID);
    }
    std::string signature(64, '\0');
    for (std::size_t i = 0; i < signature.size(); ++i)
    {
        signature[i] = static_cast<char>(values[i] & 0xFF);
    }
    std::string decoded;
    if (FAILED(DecodeSignature(signature, decoded)) || decoded != guidText)
    {
        return CStoreMethod::Fail(vxErrorUnsupportedFile);
    }
    return S_OK;
}

HRESULT CModel::FinishWithRootCheck(CMethodTrace& trace, const OLECHAR* valid, const OLECHAR* invalid,
                                    const OLECHAR* fileName)
{
    LONG isValid = 0;
    HRESULT hr = m_pRootFamily->get_IsValid(&isValid);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    if (isValid == 0)
    {
        trace.WriteLine(invalid, 2);
        return CStoreMethod::Fail(vxErrorInvalidGUID);
    }
    if (fileName != nullptr)
    {
        trace.LogResult(valid, fileName, 2);
    }
    else
    {
        trace.WriteLine(valid, 2);
    }
    return S_OK;
}

HRESULT CModel::StartOnWorkingFile(CMethodTrace& trace, BSTR bstrFileName, eVXFileOpenMode openmode,
                                   bool create)
{
    HRESULT hr = CloseModel(trace);
    if (SUCCEEDED(hr))
    {
        hr = put_FileName(bstrFileName);
    }
    if (FAILED(hr))
    {
        return hr;
    }
    // The working file's name comes from the name as passed, not from the cut model file name.
    const std::u16string modelFile = TextOf(bstrFileName);
    TidyLeftovers(trace, modelFile);
    std::u16string working;
    hr = create ? CWorkingFiles::CreateFree(modelFile, CWorkingFiles::EKind::Working, working)
                : CWorkingFiles::CopyToFree(modelFile, working);
    if (FAILED(hr))
    {
        trace.LogResult(u"Could not create temp file for \"%s\".", bstrFileName, 99);
        return CStoreMethod::Fail(*this, hr);
    }
    m_workingFile = working;
    m_totalsRecorded = false;
    hr = create ? _Create(BstrOf(working), openmode) : _Open(BstrOf(working), openmode);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    trace.LogResult(create ? u"Created file \"%s\"." : u"Opened file \"%s\".", working.c_str(), 2);
    return CheckRootSignature(trace, !create);
}

HRESULT CModel::Create(BSTR bstrFileName, eVXFileOpenMode openmode)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::Create");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.LogResult(u"Creating \"%s\"...", bstrFileName, 2);
            HRESULT hr = StartOnWorkingFile(trace, bstrFileName, openmode, true);
            if (FAILED(hr))
            {
                return hr;
            }
            UnsetDirty();
            return FinishWithRootCheck(trace, u"New model ok.", u"Invalid root GUID in new model.");
        });
}

HRESULT CModel::Open(BSTR bstrFileName, eVXFileOpenMode openmode)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::Open");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.LogResult(u"Opening \"%s\"...", bstrFileName, 2);
            HRESULT hr = StartOnWorkingFile(trace, bstrFileName, openmode, false);
            if (FAILED(hr))
            {
                return hr;
            }
            hr = CountTotals(m_recordedTotals);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            m_totalsRecorded = true;
            UnsetDirty();
            return FinishWithRootCheck(trace, u"Opened model ok.", u"Invalid root GUID in opened model.");
        });
}

HRESULT CModel::Save()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::Save");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.WriteLine(u"Saving...", 2);
            if (m_pArchiveModel == nullptr || m_pRootFamily == nullptr)
            {
                return CStoreMethod::Fail(vxErrorUnexpected);
            }
            HRESULT hr = _Save();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            const CComBSTR fileName = BstrOf(m_fileName);
            hr = _SaveAs(fileName);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            UnsetDirty();
            return FinishWithRootCheck(trace, u"Saved file \"%s\".", u"Invalid root GUID in saved model.",
                                       fileName);
        });
}

HRESULT CModel::SaveAs(BSTR bstrFileName)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::SaveAs");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            trace.LogResult(u"Saving as \"%s\"...", bstrFileName, 2);
            if (m_pArchiveModel == nullptr || m_pRootFamily == nullptr)
            {
                return CStoreMethod::Fail(vxErrorUnexpected);
            }
            HRESULT hr = _Save();
            if (SUCCEEDED(hr))
            {
                hr = put_FileName(bstrFileName);
            }
            if (SUCCEEDED(hr))
            {
                hr = _SaveAs(bstrFileName);
            }
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            UnsetDirty();
            return FinishWithRootCheck(trace, u"Saved file \"%s\".", u"Invalid root GUID in saved-as model.",
                                       bstrFileName);
        });
}

HRESULT CModel::TraceRootBeforeClose(CMethodTrace& trace, const OLECHAR* valid, const OLECHAR* invalid)
{
    LONG isValid = 1;
    if (m_pRootFamily != nullptr)
    {
        HRESULT hr = m_pRootFamily->get_IsValid(&isValid);
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
    }
    // An invalid root is only reported: it does not stop the close.
    trace.WriteLine(isValid != 0 ? valid : invalid, 2);
    return S_OK;
}

HRESULT CModel::CloseModel(CMethodTrace& trace)
{
    HRESULT hr = TraceRootBeforeClose(trace, u"Closed model ok.", u"Invalid root GUID in closed model.");
    if (FAILED(hr))
    {
        return hr;
    }
    if (m_pArchiveModel == nullptr && m_workingFile.empty())
    {
        return S_OK;
    }
    trace.WriteLine(u"Closing...", 2);
    UnsetDirty();
    _Close();
    // Only a working file this object made goes: a checkpoint model's file is the client's.
    const std::u16string working = std::exchange(m_workingFile, std::u16string());
    if (!working.empty())
    {
        CWorkingFiles::Remove(working);
    }
    // No element of the next model takes the loaded topology for its own, even when the same file is
    // opened again and its GUIDs recur.
    m_topology.TopologyOwnerGUID(CSharedTopology::kClosed);
    trace.LogResult(u"Closed temp file \"%s\".", working.c_str(), 2);
    return S_OK;
}

HRESULT CModel::Close()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::Close");
    return CStoreMethod::Run([&]() -> HRESULT { return CloseModel(trace); });
}

HRESULT CModel::_Create(BSTR fileName, eVXFileOpenMode openmode)
{
    CMethodTrace trace(this, u"CModel::_Create");
    return MakeArchiveAndRoot(trace, fileName, openmode, true);
}

HRESULT CModel::_Open(BSTR fileName, eVXFileOpenMode openmode)
{
    CMethodTrace trace(this, u"CModel::_Open");
    return MakeArchiveAndRoot(trace, fileName, openmode, false);
}

HRESULT CModel::MakeArchiveAndRoot(CMethodTrace& trace, BSTR fileName, eVXFileOpenMode openmode, bool create)
{
    trace.WriteLine(
        create ? u"Create and initialize m_pArchiveModel." : u"Open and initialize m_pArchiveModel.", 1);
    HRESULT hr = CArchiveModel::CreateInstance(&m_pArchiveModel);
    if (SUCCEEDED(hr))
    {
        hr = m_pArchiveModel->put_FileName(fileName);
    }
    if (SUCCEEDED(hr))
    {
        hr = create ? m_pArchiveModel->Create(openmode) : m_pArchiveModel->Open(vxFileReadWrite);
    }
    if (FAILED(hr))
    {
        return hr;
    }
    trace.WriteLine(u"Create and initialize m_pRootFamily.", 1);
    hr = CFamily::CreateInstance(&m_pRootFamily);
    if (SUCCEEDED(hr))
    {
        hr = m_pRootFamily->put_Model(this);
    }
    CComPtr<IArchiveStorage> root;
    if (SUCCEEDED(hr))
    {
        hr = m_pArchiveModel->get_Root(&root);
    }
    if (SUCCEEDED(hr))
    {
        hr = m_pRootFamily->put_Element(root);
    }
    if (FAILED(hr))
    {
        return hr;
    }
    if (create)
    {
        return m_pRootFamily->CreateProperties();
    }
    hr = m_pRootFamily->Load(vxFileReadWrite, 1);
    return SUCCEEDED(hr) ? m_pRootFamily->ReadProperties() : hr;
}

HRESULT CModel::_Close()
{
    CMethodTrace trace(this, u"CModel::_Close");
    trace.WriteLine(u"Release m_pRootFamily and m_pArchiveModel.", 1);
    m_pRootFamily.Release();
    m_pArchiveModel.Release();
    return S_OK;
}

HRESULT CModel::_GetFileName(BSTR* pbstrFileName)
{
    CMethodTrace trace(this, u"CModel::_GetFileName");
    return m_pArchiveModel->get_FileName(pbstrFileName);
}

HRESULT CModel::_Save()
{
    CMethodTrace trace(this, u"CModel::_Save");
    return m_pArchiveModel->Save();
}

HRESULT CModel::CountTotals(std::array<std::uint32_t, 2>& totals)
{
    LONG all = 0, attached = 0, triangles = 0, attachedTriangles = 0;
    HRESULT hr = get_VertexCount(0, &all);
    if (SUCCEEDED(hr))
    {
        hr = get_VertexCount(1, &attached);
    }
    if (SUCCEEDED(hr))
    {
        hr = get_TriangleCount(0, &triangles);
    }
    if (SUCCEEDED(hr))
    {
        hr = get_TriangleCount(1, &attachedTriangles);
    }
    totals[0] = static_cast<std::uint32_t>(all) + static_cast<std::uint32_t>(attachedTriangles);
    totals[1] = static_cast<std::uint32_t>(attached) + static_cast<std::uint32_t>(triangles);
    return hr;
}

HRESULT CModel::_SaveAs(BSTR fileName)
{
    CMethodTrace trace(this, u"CModel::_SaveAs");
    std::array<std::uint32_t, 2> totals{};
    HRESULT hr = CountTotals(totals);
    if (FAILED(hr))
    {
        return hr;
    }
    std::uint32_t enciphered[2] = {};
    CTea().Encipher(totals.data(), enciphered);
    hr = m_pRootFamily->SetEncryptionValues(enciphered[0], enciphered[1]);
    if (FAILED(hr))
    {
        return hr;
    }
    // The model file is replaced only by a whole, flushed copy: the copy goes to a save file of its own
    // in the same folder, which is renamed over the model file at the end.
    const std::u16string target = CWorkingFiles::ResolveLinks(TextOf(fileName));
    std::u16string saveFile;
    hr = CWorkingFiles::CreateFree(target, CWorkingFiles::EKind::Save, saveFile);
    if (FAILED(hr))
    {
        return hr;
    }
    hr = WriteCopy(BstrOf(saveFile));
    if (SUCCEEDED(hr))
    {
        hr = CWorkingFiles::Replace(saveFile, target);
    }
    if (FAILED(hr))
    {
        CWorkingFiles::Remove(saveFile);
        return hr;
    }
    m_recordedTotals = totals;
    m_totalsRecorded = true;
    return S_OK;
}

HRESULT CModel::WriteCopy(BSTR fileName)
{
    CComPtr<IModel> checkpoint;
    HRESULT hr = CreatePrivateModel(this, &checkpoint);
    if (SUCCEEDED(hr))
    {
        hr = checkpoint->CreateCheckpoint(fileName, vxFileReadWrite);
    }
    CComPtr<IFamily> targetRoot;
    CComPtr<IArchiveStorage> targetArchive, sourceArchive;
    CComPtr<IStorage> target, source;
    if (SUCCEEDED(hr))
    {
        hr = checkpoint->get_Root(&targetRoot);
    }
    if (SUCCEEDED(hr))
    {
        hr = targetRoot->get_Element(&targetArchive);
    }
    if (SUCCEEDED(hr))
    {
        hr = targetArchive->get_Element(&target);
    }
    if (SUCCEEDED(hr))
    {
        hr = m_pRootFamily->get_Element(&sourceArchive);
    }
    if (SUCCEEDED(hr))
    {
        hr = sourceArchive->get_Element(&source);
    }
    if (SUCCEEDED(hr))
    {
        hr = source->CopyTo(0, nullptr, nullptr, target);
    }
    if (SUCCEEDED(hr))
    {
        hr = checkpoint->SaveCheckpoint();
    }
    if (checkpoint != nullptr)
    {
        // Also after a failure: the save file is released before it is removed.
        const HRESULT closed = checkpoint->CloseCheckpoint();
        hr = SUCCEEDED(hr) ? closed : hr;
    }
    return hr;
}

HRESULT CModel::CreateCheckpoint(BSTR bstrFileName, eVXFileOpenMode openmode)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::CreateCheckpoint");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = CloseModel(trace);
            if (SUCCEEDED(hr))
            {
                hr = put_FileName(bstrFileName);
            }
            if (FAILED(hr))
            {
                return hr;
            }
            hr = _Create(bstrFileName, openmode);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.WriteLine(u"Checkpoint created.", 2);
            m_totalsRecorded = false;
            UnsetDirty();
            return FinishWithRootCheck(trace, u"Created checkpoint model ok.",
                                       u"Invalid root GUID in created checkpoint model.");
        });
}

HRESULT CModel::SaveCheckpoint()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::SaveCheckpoint");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (m_pArchiveModel == nullptr || m_pRootFamily == nullptr)
            {
                return CStoreMethod::Fail(vxErrorUnexpected);
            }
            HRESULT hr = _Save();
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            trace.WriteLine(u"Checkpoint saved.", 2);
            UnsetDirty();
            return FinishWithRootCheck(trace, u"Saved checkpoint model ok.",
                                       u"Invalid root GUID in saved checkpoint model.");
        });
}

HRESULT CModel::CloseCheckpoint()
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::CloseCheckpoint");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            HRESULT hr = TraceRootBeforeClose(trace, u"Closed checkpoint model ok.",
                                              u"Invalid root GUID in closed checkpoint model.");
            if (FAILED(hr))
            {
                return hr;
            }
            _Close();
            trace.WriteLine(u"Checkpoint closed.", 2);
            UnsetDirty();
            return S_OK;
        });
}

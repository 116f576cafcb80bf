#include "components/vxmodel/Model.h"

#include "compat/com/Bstr.h"
#include "compat/com/ComBstr.h"
#include "compat/com/ComPtr.h"
#include "components/vxmodel/CFamily.h"
#include "components/vxmodel/FamilyChildren.h"
#include "components/vxmodel/ImportNames.h"
#include "components/vxmodel/MethodTrace.h"
#include "components/vxmodel/StoreMethod.h"
#include "shared/platform/NativePath.h"

#include <array>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

// Import of another model file: every top-level family of that file becomes a new top-level family
// of this model, every element below it gets a new GUID, and the texture files of its scans are
// copied beside this model's file.

namespace
{
// The source family's flags an imported family takes over, in the order they are read and set.
using FGetFlag = HRESULT (IModelElement::*)(LONG*);
using FPutFlag = HRESULT (IModelElement::*)(LONG);
struct SCarriedFlag
{
    FGetFlag get;
    FPutFlag put;
};
constexpr SCarriedFlag kCarriedFlags[] = {
    {&IModelElement::get_TTEnabled, &IModelElement::put_TTEnabled},
    {&IModelElement::get_Aligned, &IModelElement::put_Aligned},
    {&IModelElement::get_Merged, &IModelElement::put_Merged},
    {&IModelElement::get_Decimated, &IModelElement::put_Decimated},
    {&IModelElement::get_RFData, &IModelElement::put_RFData},
    {&IModelElement::get_HDScan, &IModelElement::put_HDScan},
    {&IModelElement::get_Flag16, &IModelElement::put_Flag16},
};
using SFlagValues = std::array<LONG, std::size(kCarriedFlags)>;

// The compound-file storage below an element.
HRESULT StorageOf(IModelElement* element, IStorage** storage)
{
    CComPtr<IArchiveStorage> archive;
    HRESULT hr = element->get_Element(&archive);
    if (FAILED(hr))
    {
        return hr;
    }
    return archive ? archive->get_Element(storage) : E_UNEXPECTED;
}

// Resumes a family's update events on every way out of the scope that suspended them.
class CEventsSuspension
{
public:
    explicit CEventsSuspension(IFamily* family) : m_family(family) {}
    CEventsSuspension(const CEventsSuspension&) = delete;
    CEventsSuspension& operator=(const CEventsSuspension&) = delete;
    ~CEventsSuspension() { Resume(); }
    HRESULT Suspend()
    {
        HRESULT hr = m_family->SuspendUpdateEvents();
        m_suspended = SUCCEEDED(hr);
        return hr;
    }
    HRESULT Resume()
    {
        if (!m_suspended)
        {
            return S_OK;
        }
        m_suspended = false;
        return m_family->ResumeUpdateEvents();
    }

private:
    IFamily* m_family;
    bool m_suspended = false;
};

// Closes the private model on every way out.
class CClosingModel
{
public:
    CComPtr<IModel> model;
    ~CClosingModel()
    {
        if (model)
        {
            model->Close();
        }
    }
};

bool FileExists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The events that announce an imported element of a kind other than a family.
constexpr eVXUpdateType kScanEvents[] = {vxUpdateAdd, vxUpdateTexture, vxUpdateTopology, vxUpdateTransform};
constexpr eVXUpdateType kGeometryEvents[] = {vxUpdateAdd, vxUpdateTopology, vxUpdateTransform};
} // namespace

HRESULT CModel::Import(BSTR bstrFileName, BSTR* pbstrGUID)
{
    if (CStoreMethod::Refused(m_pGateModel, kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CModel::Import");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pbstrGUID == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CModel::Import (pbstrGUID)");
            }
            CComPtr<IFamily> root = OpenRootFamily();
            if (!root)
            {
                return CStoreMethod::Fail(*this, E_UNEXPECTED);
            }
            HRESULT hr = _Import(bstrFileName, pbstrGUID);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            LONG valid = 0;
            hr = root->get_IsValid(&valid);
            if (FAILED(hr))
            {
                return CStoreMethod::Fail(*this, hr);
            }
            if (valid == 0)
            {
                trace.WriteLine(u"Invalid root GUID after model import.", 2);
                return CStoreMethod::Fail(vxErrorInvalidGUID);
            }
            trace.WriteLine(u"Import model ok.", 2);
            return S_OK;
        });
}

HRESULT CModel::_Import(BSTR bstrFileName, BSTR* pbstrGUID)
{
    CMethodTrace trace(this, u"CModel::_Import");
    CComPtr<IFamily> root = OpenRootFamily();
    if (!root)
    {
        return E_UNEXPECTED;
    }
    LONG base = 0;
    HRESULT hr = root->get_FamilyCount(&base);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }

    // The other file is only opened, read and closed: its model is not given the key.
    CClosingModel source;
    hr = CreatePrivateModel(nullptr, &source.model);
    if (SUCCEEDED(hr))
    {
        hr = source.model->Open(bstrFileName, vxFileReadWrite);
    }
    CComPtr<IFamily> sourceRoot;
    if (SUCCEEDED(hr))
    {
        hr = source.model->get_Root(&sourceRoot);
    }
    ULONG sourceMajor = 0;
    LONG count = 0;
    if (SUCCEEDED(hr))
    {
        ULONG minor = 0, major = 0, origMinor = 0;
        hr = sourceRoot->GetVersion(&sourceMajor, &origMinor, &major, &minor);
    }
    if (SUCCEEDED(hr))
    {
        hr = sourceRoot->get_FamilyCount(&count);
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }

    std::vector<SFlagValues> flags;
    {
        // The copies are announced once each is renewed, not while they arrive.
        CEventsSuspension quiet(root);
        hr = quiet.Suspend();
        for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i)
        {
            flags.emplace_back();
            hr = _ImportFamily(sourceRoot, i, flags.back().data());
        }
        if (SUCCEEDED(hr))
        {
            hr = source.model->Close();
            source.model = nullptr;
        }
        if (SUCCEEDED(hr))
        {
            hr = root->SetOriginalVersion(sourceMajor);
        }
        if (SUCCEEDED(hr))
        {
            hr = root->Write();
        }
        if (SUCCEEDED(hr))
        {
            hr = quiet.Resume();
        }
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
    }

    for (LONG k = 0; k < count; ++k)
    {
        CComPtr<IFamily> family;
        hr = root->get_Family(base + k, &family);
        if (SUCCEEDED(hr))
        {
            hr = family->Load(vxFileReadWrite, 1);
        }
        if (SUCCEEDED(hr))
        {
            hr = _ReadImportedFamily(family);
        }
        if (SUCCEEDED(hr))
        {
            hr = _UpdateImportedGUIDs(family);
        }
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
    }
    if (count == 0)
    {
        return UpdateFlags();
    }

    for (LONG k = 0; k < count; ++k)
    {
        CComPtr<IFamily> family;
        hr = root->get_Family(base + k, &family);
        if (SUCCEEDED(hr))
        {
            hr = family->UpdateCache();
        }
        if (SUCCEEDED(hr))
        {
            hr = family->put_Attached(0);
        }
        for (std::size_t f = 0; SUCCEEDED(hr) && f < std::size(kCarriedFlags); ++f)
        {
            hr = (family.Get()->*kCarriedFlags[f].put)(flags[static_cast<std::size_t>(k)][f]);
        }
        if (SUCCEEDED(hr))
        {
            hr = _UpdateImportedTextures(family, bstrFileName);
        }
        if (SUCCEEDED(hr) && k == 0)
        {
            hr = family->get_GUID(pbstrGUID);
        }
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
    }
    return UpdateFlags();
}

HRESULT CModel::_ImportFamily(IFamily* sourceRoot, LONG position, LONG* pFlags)
{
    CComPtr<IFamily> root = OpenRootFamily();
    if (!root)
    {
        return E_UNEXPECTED;
    }
    CComPtr<IFamily> source;
    HRESULT hr = sourceRoot->get_Family(position, &source);
    CComBSTR name;
    if (SUCCEEDED(hr))
    {
        hr = source->get_Name(&name);
    }
    for (std::size_t f = 0; SUCCEEDED(hr) && f < std::size(kCarriedFlags); ++f)
    {
        hr = (source.Get()->*kCarriedFlags[f].get)(&pFlags[f]);
    }
    if (FAILED(hr))
    {
        return hr;
    }

    // The first key of the name that this model's families do not hold yet. The file compares
    // names without regard to case, so a key it refuses as taken moves on to the next number too.
    CComPtr<IFamily> added;
    for (int n = 1; !added; ++n)
    {
        if (n > kImportKeyCounterLimit)
        {
            return STG_E_FILEALREADYEXISTS;
        }
        CComBSTR key(
            ImportFamilyKey(std::u16string_view(name != nullptr ? name : u"", name.Length()), n).c_str());
        LONG found = -1;
        hr = root->get_FindFamily(key, &found);
        if (FAILED(hr))
        {
            return hr;
        }
        if (found >= 0)
        {
            continue;
        }
        hr = root->get_AddFamily(key, &added);
        if (hr == STG_E_FILEALREADYEXISTS)
        {
            added = nullptr;
            continue;
        }
        if (FAILED(hr))
        {
            return hr;
        }
    }

    CComPtr<IStorage> from;
    CComPtr<IStorage> to;
    hr = StorageOf(source, &from);
    if (SUCCEEDED(hr))
    {
        hr = StorageOf(added, &to);
    }
    if (SUCCEEDED(hr))
    {
        hr = from->CopyTo(0, nullptr, nullptr, to);
    }
    return hr;
}

HRESULT CModel::_ReadImportedFamily(IFamily* family)
{
    // The copied streams name the family's children by child id (its map, markers and lists): the
    // family takes all it was copied with, so that its references hold and its next write keeps its
    // lists, and then a GUID of its own again in place of the copied one, in the root's map too.
    CComPtr<IFamily> root = OpenRootFamily();
    CFamily* rootObject = dynamic_cast<CFamily*>(root.Get());
    if (rootObject == nullptr)
    {
        return E_UNEXPECTED;
    }
    CComBSTR added;
    CComBSTR renewed;
    HRESULT hr = family->get_GUID(&added);
    if (SUCCEEDED(hr))
    {
        hr = family->Read();
    }
    if (SUCCEEDED(hr))
    {
        hr = family->get_UpdatedGUID(1, &renewed);
    }
    if (SUCCEEDED(hr))
    {
        hr = root->UpdateChildGUID(added, renewed);
    }
    if (SUCCEEDED(hr))
    {
        hr = rootObject->WriteDataImpl(CFamily::kGuidsStream);
    }
    return hr;
}

template <class I>
HRESULT CModel::_RenewImportedChild(IFamily* parent, I* child, const eVXUpdateType* events, std::size_t count)
{
    CComBSTR oldGuid;
    CComBSTR newGuid;
    HRESULT hr = child->Read();
    if (SUCCEEDED(hr))
    {
        hr = child->get_GUID(&oldGuid);
    }
    if (SUCCEEDED(hr))
    {
        hr = child->get_UpdatedGUID(1, &newGuid);
    }
    if (SUCCEEDED(hr))
    {
        // S_FALSE: the parent's map never named this child, which is no failure.
        hr = parent->UpdateChildGUID(oldGuid, newGuid);
    }
    if (SUCCEEDED(hr))
    {
        hr = child->Write();
    }
    if (SUCCEEDED(hr))
    {
        hr = parent->Write();
    }
    if constexpr (std::is_same_v<I, IFamily>)
    {
        // A family announces itself by setting its attachment again.
        LONG attached = 0;
        if (SUCCEEDED(hr))
        {
            hr = child->get_Attached(&attached);
        }
        if (SUCCEEDED(hr))
        {
            hr = child->put_Attached(attached);
        }
        if (SUCCEEDED(hr))
        {
            hr = _UpdateImportedGUIDs(child);
        }
    }
    else
    {
        for (std::size_t e = 0; SUCCEEDED(hr) && e < count; ++e)
        {
            hr = child->UpdateEvent(events[e]);
        }
        LONG attached = 0;
        if (SUCCEEDED(hr))
        {
            hr = child->get_Attached(&attached);
        }
        if (SUCCEEDED(hr))
        {
            hr = child->UpdateEvent(attached != 0 ? vxUpdateAttach : vxUpdateDetach);
        }
    }
    return hr;
}

HRESULT CModel::_UpdateImportedGUIDs(IFamily* family)
{
    CMethodTrace trace(this, u"CModel::_UpdateImportedGUIDs");
    CComBSTR guid;
    HRESULT hr = family->get_GUID(&guid);
    if (SUCCEEDED(hr))
    {
        hr = FireModelUpdate(guid, vxFamily, 1, vxUpdateAdd);
    }
    if (SUCCEEDED(hr))
    {
        hr = FireModelUpdate(guid, vxFamily, 0, vxUpdateAdd);
    }
    // Each kind's renewal answers S_FALSE to go on with the next element.
    const auto renew = [&](auto* child, const auto& events) -> HRESULT
    {
        const HRESULT renewed = _RenewImportedChild(family, child, events, std::size(events));
        return FAILED(renewed) ? renewed : S_FALSE;
    };
    if (SUCCEEDED(hr))
    {
        hr = ForEachChild<IFamily>(family, [&](IFamily* child) { return renew(child, kGeometryEvents); });
    }
    if (SUCCEEDED(hr))
    {
        hr = ForEachChild<IScan>(family, [&](IScan* child) { return renew(child, kScanEvents); });
    }
    if (SUCCEEDED(hr))
    {
        hr = ForEachChild<ICurve>(family, [&](ICurve* child) { return renew(child, kGeometryEvents); });
    }
    if (SUCCEEDED(hr))
    {
        hr = ForEachChild<ISurface>(family, [&](ISurface* child) { return renew(child, kGeometryEvents); });
    }
    // The renewed map goes to the file with the family, so that child ids still name the same
    // children after the model is saved and opened again.
    if (SUCCEEDED(hr))
    {
        CFamily* object = dynamic_cast<CFamily*>(family);
        hr = object != nullptr ? object->WriteDataImpl(CFamily::kGuidsStream) : E_NOINTERFACE;
    }
    if (SUCCEEDED(hr))
    {
        hr = family->Write();
    }
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CModel::_UpdateImportedTextures(IFamily* family, BSTR bstrImportedFile)
{
    CMethodTrace trace(this, u"CModel::_UpdateImportedTextures");
    CComBSTR modelFile;
    HRESULT hr = get_FileName(&modelFile);
    LONG families = 0, scans = 0;
    if (SUCCEEDED(hr))
    {
        hr = family->get_FamilyCount(&families);
    }
    if (SUCCEEDED(hr))
    {
        hr = family->get_ScanCount(&scans);
    }
    for (LONG i = 0; SUCCEEDED(hr) && i < families; ++i)
    {
        CComPtr<IFamily> child;
        hr = family->get_Family(i, &child);
        if (SUCCEEDED(hr))
        {
            hr = _UpdateImportedTextures(child, bstrImportedFile);
        }
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    const std::u16string importFolder =
        GetPathPart(std::u16string_view(bstrImportedFile != nullptr ? bstrImportedFile : u"",
                                        SysStringLen(bstrImportedFile)),
                    false, false, true);
    const std::u16string modelFolder = GetPathPart(
        std::u16string_view(modelFile != nullptr ? modelFile : u"", modelFile.Length()), false, false, true);

    struct STextureKind
    {
        HRESULT (IScan::*get)(BSTR*);
        HRESULT (IScan::*put)(BSTR);
        const char16_t* extension;
        const OLECHAR* failure;
    };
    static constexpr STextureKind kinds[] = {
        {&IScan::get_TextureName, &IScan::put_TextureName, u".jpg",
         u"Could not create new texture file for \"%s\"."},
        {&IScan::get_RawTextureName, &IScan::put_RawTextureName, u".raw",
         u"Could not create new raw texture file for \"%s\"."},
    };
    for (LONG i = 0; SUCCEEDED(hr) && i < scans; ++i)
    {
        CComPtr<IScan> scan;
        hr = family->get_Scan(i, &scan);
        for (const STextureKind& kind : kinds)
        {
            CComBSTR stored;
            if (SUCCEEDED(hr))
            {
                hr = (scan.Get()->*kind.get)(&stored);
            }
            if (FAILED(hr))
            {
                break;
            }
            const std::u16string title = GetPathPart(
                std::u16string_view(stored != nullptr ? stored : u"", stored.Length()), true, true, false);
            if (title.empty())
            {
                continue;
            }
            const std::u16string source = importFolder + title + kind.extension;
            // Stored names may differ in case from the files on disk.
            const std::string path = NativePath::ResolveCase(Utf16ToUtf8(source).c_str());
            if (!FileExists(path))
            {
                continue;
            }
            const std::u16string copy = CopyImportedTexture(path, modelFolder, title, kind.extension);
            if (copy.empty())
            {
                trace.LogResult(kind.failure, source.c_str(), 99);
                continue;
            }
            CComBSTR name(copy.c_str());
            hr = (scan.Get()->*kind.put)(name);
        }
    }
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

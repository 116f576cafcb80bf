#include "components/vxmodel/CArchiveModel.h"

#include "compat/cfb/StructuredStorage.h"
#include "components/vxmodel/CArchiveStorage.h"
#include "components/vxmodel/StoreMethod.h"

CArchiveModel::CArchiveModel()
{
    CMethodTrace trace(this, u"CArchiveModel::ctor");
}

CArchiveModel::~CArchiveModel()
{
    CMethodTrace trace(this, u"CArchiveModel::~dtor");
}

HRESULT CArchiveModel::FinalConstruct()
{
    CMethodTrace trace(this, u"CArchiveModel::FinalConstruct");
    return S_OK;
}

void CArchiveModel::FinalRelease()
{
    CMethodTrace trace(this, u"CArchiveModel::FinalRelease");
    trace.WriteLine(u"Close archive model if one is open.", 1);
    Close();
}

HRESULT CArchiveModel::Error(const OLECHAR* description, HRESULT code)
{
    return CComCoClass::Error(description, GUID_NULL, code);
}

HRESULT CArchiveModel::get_RefCount(LONG* count)
{
    if (count == nullptr)
    {
        return E_POINTER;
    }
    *count = GetRefCount();
    return S_OK;
}

HRESULT CArchiveModel::Dump()
{
    return S_OK;
}

HRESULT CArchiveModel::put_FileName(BSTR fileName)
{
    const OLECHAR* text = fileName != nullptr ? fileName : u"";
    CMethodTrace trace(this, u"CArchiveModel::put_FileName [filename = \"%s\"]", text);
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            return CStoreMethod::Allocate(
                [&]
                {
                    std::u16string name(text, fileName != nullptr ? SysStringLen(fileName) : 0);
                    if (name.size() > kMaxFileName)
                    {
                        trace.LogResult(u"Warning : File name too long (%d).", static_cast<int>(name.size()),
                                        1);
                        name.resize(kMaxFileName);
                    }
                    m_fileName = std::move(name);
                });
        });
}

HRESULT CArchiveModel::get_FileName(BSTR* fileName)
{
    CMethodTrace trace(this, u"CArchiveModel::get_FileName");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (fileName == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CArchiveModel::get_FileName (pbstrFileName)");
            }
            *fileName = nullptr;
            const HRESULT hr = CStoreMethod::Allocate(
                [&]
                {
                    *fileName = SysAllocStringLen(m_fileName.data(), static_cast<UINT>(m_fileName.size()));
                    if (*fileName == nullptr)
                    {
                        throw std::bad_alloc();
                    }
                });
            if (SUCCEEDED(hr))
            {
                trace.LogResult(u"filename = \"%s\"", m_fileName.c_str(), 1);
            }
            return hr;
        });
}

HRESULT CArchiveModel::AttachRoot(CMethodTrace& trace, bool create, eVXFileOpenMode openmode)
{
    trace.WriteLine(u"Close archive model if one is open.", 1);
    HRESULT hr = Close();
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    trace.WriteLine(u"Create and initialize m_pArchive.", 1);
    CComPtr<IStorage> storage;
    const DWORD mode = static_cast<DWORD>(openmode) | STGM_SHARE_EXCLUSIVE;
    if (create)
    {
        hr = StgCreateStorageEx(m_fileName.c_str(), mode | STGM_CREATE, STGFMT_STORAGE, 0, nullptr, nullptr,
                                IStorage::Iid, reinterpret_cast<void**>(&storage));
    }
    else
    {
        // Only a failure stops here (a missing file); a file that is no compound file is refused
        // by the open below.
        hr = StgIsStorageFile(m_fileName.c_str());
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
        hr = StgOpenStorageEx(m_fileName.c_str(), mode, STGFMT_STORAGE, 0, nullptr, nullptr, IStorage::Iid,
                              reinterpret_cast<void**>(&storage));
    }
    CComPtr<IArchiveStorage> root;
    const HRESULT made = CArchiveStorage::CreateInstance(&root);
    if (FAILED(made))
    {
        return CStoreMethod::Fail(*this, made);
    }
    // The root holds whatever the file call gave (nothing on a failure) before its result counts.
    root->put_Element(storage);
    m_pArchive = root;
    if (FAILED(hr))
    {
        trace.WriteLine(u"Close the archive model on error.", 1);
        Close();
        return CStoreMethod::Fail(*this, hr);
    }
    return S_OK;
}

HRESULT CArchiveModel::Create(eVXFileOpenMode openmode)
{
    CMethodTrace trace(this, u"CArchiveModel::Create [openmode = %d]", static_cast<int>(openmode));
    return CStoreMethod::Run([&] { return AttachRoot(trace, true, openmode); });
}

HRESULT CArchiveModel::Open(eVXFileOpenMode openmode)
{
    CMethodTrace trace(this, u"CArchiveModel::Open [openmode = %d]", static_cast<int>(openmode));
    return CStoreMethod::Run([&] { return AttachRoot(trace, false, openmode); });
}

HRESULT CArchiveModel::Save()
{
    CMethodTrace trace(this, u"CArchiveModel::Save");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            CComPtr<IStorage> storage;
            if (m_pArchive != nullptr)
            {
                m_pArchive->get_Element(&storage);
            }
            // Nothing is open to commit.
            return storage != nullptr ? storage->Commit(STGC_DEFAULT) : E_UNEXPECTED;
        });
}

HRESULT CArchiveModel::Close()
{
    CMethodTrace trace(this, u"CArchiveModel::Close");
    trace.WriteLine(u"Release m_pArchive.", 1);
    m_pArchive.Release();
    return S_OK;
}

HRESULT CArchiveModel::get_Root(IArchiveStorage** root)
{
    CMethodTrace trace(this, u"CArchiveModel::get_Root");
    if (root == nullptr)
    {
        return CStoreMethod::Fail(*this, E_POINTER);
    }
    *root = m_pArchive.Get();
    if (*root != nullptr)
    {
        (*root)->AddRef();
    }
    trace.LogResult(u"IArchiveStorage* = {%x}", static_cast<const void*>(*root), 1);
    return S_OK;
}

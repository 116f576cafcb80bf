#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ComPtr.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/IArchiveModel.h"
#include "components/vxmodel/IErrorImpl.h"
#include "components/vxmodel/MethodTrace.h"

#include <string>

// One model file: a compound file created or opened in direct mode with exclusive sharing, and its
// root storage. Writes reach the file as they are made; Save commits them.
class CArchiveModel : public CComObjectRoot,
                      public CComCoClass<CArchiveModel, &CLSID_ArchiveModel>,
                      public ISupportErrorInfoImpl<&IArchiveModel::Iid>,
                      public IErrorImpl<IArchiveModel>
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IArchiveModel>, ComEntry<IVXUnknown, IArchiveModel>,
                           ComEntry<IArchiveModel>, ComEntry<ISupportErrorInfo>>;
    static constexpr bool Aggregatable = false;
    // The longest file name kept, in UTF-16 units.
    static constexpr std::size_t kMaxFileName = 259;

    CArchiveModel();
    ~CArchiveModel();
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;

    HRESULT get_RefCount(LONG* count) override;
    HRESULT Dump() override;
    HRESULT get_FileName(BSTR* fileName) override;
    HRESULT put_FileName(BSTR fileName) override;
    HRESULT Create(eVXFileOpenMode openmode) override;
    HRESULT Open(eVXFileOpenMode openmode) override;
    HRESULT Save() override;
    HRESULT Close() override;
    HRESULT get_Root(IArchiveStorage** root) override;

private:
    // Create (create: true) and Open: closes an open file, creates or opens the file and makes the
    // root storage object over it; on a failure the archive ends closed.
    HRESULT AttachRoot(CMethodTrace& trace, bool create, eVXFileOpenMode openmode);

    std::u16string m_fileName;
    CComPtr<IArchiveStorage> m_pArchive;
};

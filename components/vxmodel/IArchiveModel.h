#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IArchiveStorage.h"
#include "components/vxmodel/IVXUnknown.h"
#include "components/vxmodel/VXModelErrors.h"

// One model file: its name, creating or opening it (direct mode, exclusive), committing and
// releasing it, and its root storage.
class ORVELLE_API IArchiveModel : public IVXUnknown
{
public:
    static constexpr IID Iid = MakeGuid("41C3719B-2B40-481D-8995-C5FE1E9F232A");

    virtual HRESULT get_FileName(BSTR* fileName) = 0;
    // At most 259 characters are kept.
    virtual HRESULT put_FileName(BSTR fileName) = 0;
    virtual HRESULT Create(eVXFileOpenMode openmode) = 0;
    virtual HRESULT Open(eVXFileOpenMode openmode) = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT Close() = 0;
    // No storage while the file is closed.
    virtual HRESULT get_Root(IArchiveStorage** root) = 0;

protected:
    ~IArchiveModel() = default;
};

inline constexpr CLSID CLSID_ArchiveModel = MakeGuid("0C3C28F1-8E28-4623-9638-22BF19FC9B43");

#pragma once

#include "compat/Export.h"
#include "compat/cfb/IStorage.h"
#include "components/vxmodel/IArchiveElement.h"
#include "components/vxmodel/VXModelErrors.h"

class IArchiveStorages;
class IArchiveStreams;

// A storage of the model file with its child storages and streams.
class ORVELLE_API IArchiveStorage : public IArchiveElement
{
public:
    static constexpr IID Iid = MakeGuid("35A3B768-2DF6-4793-BC07-129E80623BBA");

    // Opens every child storage and stream below this storage, the whole tree.
    virtual HRESULT Load(eVXFileOpenMode openmode) = 0;
    virtual HRESULT get_Element(IStorage** element) = 0;
    virtual HRESULT put_Element(IStorage* element) = 0;
    virtual HRESULT get_Storages(IArchiveStorages** storages) = 0;
    virtual HRESULT get_Streams(IArchiveStreams** streams) = 0;

protected:
    ~IArchiveStorage() = default;
};

inline constexpr CLSID CLSID_ArchiveStorage = MakeGuid("6338FED7-686C-4AAA-9A56-C4839907E154");

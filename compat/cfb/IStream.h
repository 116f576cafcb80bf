#pragma once

#include "compat/Export.h"
#include "compat/cfb/StatStg.h"
#include "compat/cfb/StorageFlags.h"
#include "compat/com/IUnknown.h"

// A stream of a structured storage, with the calls the model store makes. Reading
// past the end is no error: fewer bytes arrive. Writing past it grows the stream.
class ORVELLE_API IStream : public IUnknown
{
public:
    static constexpr IID Iid = MakeGuid("0000000C-0000-0000-C000-000000000046");

    virtual HRESULT Read(void* buffer, ULONG cb, ULONG* read) = 0;
    virtual HRESULT Write(const void* data, ULONG cb, ULONG* written) = 0;
    // origin: STREAM_SEEK_SET, STREAM_SEEK_CUR or STREAM_SEEK_END; newPosition may be null.
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) = 0;
    virtual HRESULT SetSize(ULONGLONG size) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    ~IStream() = default;
};

#pragma once

#include "compat/cfb/CfbStream.h"
#include "compat/cfb/IStream.h"
#include "compat/com/ComMap.h"
#include "compat/com/ComObjectRoot.h"

#include <memory>

// IStream over a stream of our compound file.
class CCfbComStream : public CComObjectRoot, public IStream
{
public:
    using ComMap = CComMap<ComEntry<IUnknown, IStream>, ComEntry<IStream>>;

    // Hands out `stream` as a new IStream with one reference.
    static HRESULT Wrap(std::unique_ptr<CCfbStream> stream, IStream** object);

    HRESULT Read(void* buffer, ULONG cb, ULONG* read) override;
    HRESULT Write(const void* data, ULONG cb, ULONG* written) override;
    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override;
    HRESULT SetSize(ULONGLONG size) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;

private:
    std::unique_ptr<CCfbStream> m_stream;
};

#include "compat/cfb/CfbComStream.h"

#include "compat/cfb/CfbComEnumStatStg.h"
#include "compat/com/ComObject.h"

HRESULT CCfbComStream::Wrap(std::unique_ptr<CCfbStream> stream, IStream** object)
{
    *object = nullptr;
    CComObject<CCfbComStream>* created = nullptr;
    const HRESULT hr = CComObject<CCfbComStream>::CreateInstance(&created);
    if (FAILED(hr))
    {
        return hr;
    }
    created->m_stream = std::move(stream);
    created->AddRef();
    *object = created;
    return S_OK;
}

HRESULT CCfbComStream::Read(void* buffer, ULONG cb, ULONG* read)
{
    ULONG got = 0;
    if (buffer == nullptr && cb != 0)
    {
        return STG_E_INVALIDPOINTER;
    }
    const HRESULT hr = m_stream->Read(buffer, cb, &got);
    if (read != nullptr)
    {
        *read = got;
    }
    return hr;
}

HRESULT CCfbComStream::Write(const void* data, ULONG cb, ULONG* written)
{
    ULONG put = 0;
    if (data == nullptr && cb != 0)
    {
        return STG_E_INVALIDPOINTER;
    }
    const HRESULT hr = m_stream->Write(data, cb, &put);
    if (written != nullptr)
    {
        *written = put;
    }
    return hr;
}

HRESULT CCfbComStream::Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition)
{
    ULONGLONG position = 0;
    const HRESULT hr = m_stream->Seek(move, origin, &position);
    if (newPosition != nullptr && SUCCEEDED(hr))
    {
        *newPosition = position;
    }
    return hr;
}

HRESULT CCfbComStream::SetSize(ULONGLONG size)
{
    return m_stream->SetSize(size);
}

HRESULT CCfbComStream::Commit(DWORD flags)
{
    return m_stream->Commit(flags);
}

HRESULT CCfbComStream::Stat(STATSTG* stat, DWORD flags)
{
    return CCfbComEnumStatStg::StatOf(*m_stream, flags, stat);
}

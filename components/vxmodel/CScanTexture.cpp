#include "components/vxmodel/CScanTexture.h"

#include "compat/com/ComBstr.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/StoreMethod.h"

void CScanTexture::Clear()
{
    m_width = 0;
    m_height = 0;
    m_textureName.clear();
    m_rawTextureName.clear();
}

HRESULT CScanTexture::Write(IArchiveStream* stream) const
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    // A name is stored up to its first NUL, as the stream stores texts.
    const CComBSTR name(m_textureName.c_str());
    const CComBSTR rawName(m_rawTextureName.c_str());
    const std::size_t bytes = 16 + 2 * (static_cast<std::size_t>(name.Length()) + rawName.Length());
    if (bytes > static_cast<std::size_t>(INT32_MAX))
    {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = stream->put_Size(static_cast<LONG>(bytes));
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(1, &m_width);
    }
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(1, &m_height);
    }
    if (SUCCEEDED(hr))
    {
        const BSTR text = name;
        hr = stream->put_BSTR(&text);
    }
    if (SUCCEEDED(hr))
    {
        const BSTR text = rawName;
        hr = stream->put_BSTR(&text);
    }
    return SUCCEEDED(hr) ? hr : CStoreMethod::Fail(hr);
}

HRESULT CScanTexture::Read(IArchiveStream* stream)
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    for (LONG* field : {&m_width, &m_height})
    {
        LONG value = 0;
        const HRESULT hr = stream->get_Long(1, &value);
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(hr);
        }
        *field = value;
    }
    for (std::u16string* field : {&m_textureName, &m_rawTextureName})
    {
        CComBSTR text;
        const HRESULT hr = stream->get_BSTR(&text);
        if (hr != S_OK)
        {
            return FAILED(hr) ? CStoreMethod::Fail(hr) : hr;
        }
        *field = std::u16string(text.View());
    }
    return S_OK;
}

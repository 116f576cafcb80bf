#include "components/vxmodel/CDepthMatrix.h"

#include "components/vxmodel/CMatrixImage.h"
#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/ReadCounted.h"

#include <cstdint>
#include <new>
#include <vector>

HRESULT CDepthMatrix::Write(IArchiveStream* stream) const
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    const std::size_t length = CMatrixImage::ImageLength(m_matrix);
    if (length > static_cast<std::size_t>(INT32_MAX) - sizeof(LONG))
    {
        return E_OUTOFMEMORY;
    }
    std::vector<std::uint8_t> image;
    try
    {
        image.resize(length);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    if (!CMatrixImage::ToImage(m_matrix, image.data(), image.size()))
    {
        return E_FAIL;
    }
    const LONG stored = static_cast<LONG>(length);
    HRESULT hr = stream->Seek(0);
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Size(stored + static_cast<LONG>(sizeof(LONG)));
    }
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(1, &stored);
    }
    if (SUCCEEDED(hr))
    {
        hr = stream->WriteData(image.data(), stored);
    }
    return hr;
}

HRESULT CDepthMatrix::Read(IArchiveStream* stream)
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    LONG length = 0;
    HRESULT hr = stream->get_Long(1, &length);
    if (FAILED(hr))
    {
        return hr;
    }
    if (length < 1)
    {
        return E_FAIL;
    }
    std::vector<std::uint8_t> image;
    hr = ReadCounted(stream, length, image);
    if (FAILED(hr))
    {
        return hr;
    }
    return CMatrixImage::FromImage(m_matrix, image.data(), image.size()) ? S_OK : E_FAIL;
}

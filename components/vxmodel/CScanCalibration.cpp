#include "components/vxmodel/CScanCalibration.h"

#include "compat/com/Bstr.h"

#include "components/vxmodel/IArchiveStream.h"
#include "components/vxmodel/ReadCounted.h"
#include "components/vxmodel/StoreMethod.h"
#include "components/vxmodel/VXModelErrors.h"

#include <new>
#include <vector>

namespace
{
// The calibration's answer as a result: E_FAIL when it refuses or throws (its error then traced).
template <class Work> HRESULT CalibrationStep(Work work)
{
    try
    {
        return work() ? S_OK : E_FAIL;
    }
    catch (...)
    {
        return CStoreMethod::HandleCurrentException(E_FAIL);
    }
}
} // namespace

CScanCalibration::CScanCalibration()
{
    try
    {
        m_calibration = new CLaserCalibration();
    }
    catch (CError* error)
    {
        delete error;
    }
    catch (...)
    {
        // A scan without a calibration object is still a scan; its calibration reads report it.
    }
}

HRESULT CScanCalibration::Write(IArchiveStream* stream) const
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    if (m_calibration == nullptr)
    {
        return vxErrorInvalidPointer;
    }
    const LONG length = m_calibration->GetSerializedSize();
    if (length < 1 || length > INT32_MAX - static_cast<LONG>(sizeof(LONG)))
    {
        return E_FAIL;
    }
    std::vector<std::uint8_t> record;
    HRESULT hr = S_OK;
    try
    {
        record.resize(static_cast<std::size_t>(length));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    hr = CalibrationStep([&] { return m_calibration->WriteToBuffer(record.data(), length); });
    if (FAILED(hr))
    {
        return hr;
    }
    hr = stream->put_Size(length + static_cast<LONG>(sizeof(LONG)));
    if (SUCCEEDED(hr))
    {
        hr = stream->put_Long(1, &length);
    }
    if (SUCCEEDED(hr))
    {
        hr = stream->WriteData(record.data(), length);
    }
    return SUCCEEDED(hr) ? hr : CStoreMethod::Fail(hr);
}

HRESULT CScanCalibration::Read(IArchiveStream* stream)
{
    if (stream == nullptr)
    {
        return E_POINTER;
    }
    if (m_calibration == nullptr)
    {
        return vxErrorInvalidPointer;
    }
    LONG length = 0;
    HRESULT hr = stream->get_Long(1, &length);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(hr);
    }
    if (length < 1)
    {
        return E_FAIL;
    }
    std::vector<std::uint8_t> record;
    hr = ReadCounted(stream, length, record);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(hr);
    }
    return CalibrationStep([&] { return m_calibration->ReadFromBuffer(record.data(), length); });
}

HRESULT CScanCalibration::WriteFile(const std::u16string& fileName) const
{
    if (m_calibration == nullptr)
    {
        return vxErrorInvalidPointer;
    }
    const std::string path = Utf16ToUtf8(fileName);
    // SaveToFile writes a temporary file beside the target and renames it over the target.
    return CalibrationStep(
        [&]
        {
            m_calibration->SaveToFile(path.c_str(), m_calibration->GetLatestRevision());
            return true;
        });
}

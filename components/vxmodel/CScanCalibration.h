#pragma once

#include "compat/com/ComTypes.h"
#include "compat/com/HResult.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "framework/ui_framework/RefPtr.h"

#include <cstdint>
#include <string>

class IArchiveStream;

// A block of bytes handed across the scan's interface: its byte count and its address.
struct VXMemBuff
{
    LONG cb;
    BYTE* pData;
};

// The scan's laser calibration holder: one shared reference to a calibration object, made empty at
// construction. When the object cannot be made the holder stays empty. Stored in the "Calibration"
// stream as the calibration record's byte length followed by the record.
class CScanCalibration
{
public:
    CScanCalibration();

    // Sizes the stream and writes the length and the record at the stream's position.
    HRESULT Write(IArchiveStream* stream) const;
    // E_FAIL for a length below 1 or a record the calibration refuses; the stream's own error when it
    // ends before the record does. The stored length is a claim: the record is read as far as the
    // stream holds it. vxErrorInvalidPointer without a calibration object.
    HRESULT Read(IArchiveStream* stream);
    // Writes the calibration as a calibration file of its current revision (UTF-8 file name): a
    // temporary file renamed over the target, so a failed write leaves the previous file. E_FAIL when
    // the file cannot be written; vxErrorInvalidPointer without a calibration object.
    HRESULT WriteFile(const std::u16string& fileName) const;

    std::int32_t m_leading = 0;
    CRefPtr<CLaserCalibration> m_calibration;
};

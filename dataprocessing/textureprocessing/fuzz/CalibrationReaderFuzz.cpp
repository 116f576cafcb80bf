// libFuzzer target over the calibration reader: whatever the bytes, a read ends with a calibration
// or an error. A calibration that reads and can be written as the latest revision reads again and
// writes the same bytes.

#include "dataprocessing/textureprocessing/LaserCalibration.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<std::uint8_t> WriteLatest(CLaserCalibration& calibration)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(calibration.GetSerializedSize()));
    if (!calibration.WriteToBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())))
    {
        std::abort(); // a write either succeeds or raises
    }
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    calibration->SetPandriveCount(4000);
    static const std::uint8_t kNothing = 0;
    try
    {
        calibration->ReadFromBuffer(size > 0 ? data : &kNothing, static_cast<std::int32_t>(size));
    }
    catch (CError* error)
    {
        delete error;
        return 0;
    }

    std::vector<std::uint8_t> first;
    try
    {
        first = WriteLatest(*calibration);
    }
    catch (CError* error)
    {
        // Older revisions may carry what the latest refuses to write (a zero colour gain).
        delete error;
        return 0;
    }
    try
    {
        CRefPtr<CLaserCalibration> again(new CLaserCalibration());
        again->SetPandriveCount(4000);
        again->ReadFromBuffer(first.data(), static_cast<std::int32_t>(first.size()));
        if (WriteLatest(*again) != first)
        {
            std::abort();
        }
    }
    catch (CError* error)
    {
        delete error;
        std::abort();
    }
    return 0;
}

#pragma once

// Raw scan files laid out byte by byte at the offsets of their format, independently of the reader
// and writer under test, and a scanner system that holds calibrations by depth.

#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "dataprocessing/textureprocessing/LaserScanData.h"
#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"
#include "framework/scan_framework/common/IVXSystem.h"
#include "shared/platform/tests/FileTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// What one raw scan file holds; the trailer is cut to trailerBytes (all of it by default).
struct SRawFileValues
{
    std::uint32_t magic = 789514;
    std::int32_t uMin = 1;
    std::int32_t uMax = 30;
    std::int32_t vMin = 2;
    std::int32_t vMax = 40;
    std::int32_t scale = 2;
    std::uint32_t version = 3;
    float turntable[4] = {1.5F, -2.5F, 3.25F, 90.0F};
    std::int32_t headerSerial = 12345;
    double headerDepth = 6.0;
    std::uint32_t width = 4;
    std::uint32_t height = 3;
    std::uint32_t planeCount = 2;
    std::int32_t firstValue = 1000; // plane values count up from it
    std::uint8_t fullResolution = 1;
    std::int32_t trailerSerial = 12345;
    std::vector<int> flags = {1, 0, 1}; // one byte each in the file
    std::int32_t panMultiplier = 4;
    double trailerDepth = 6.0;
    std::int32_t imagingMode = 3;
    std::string serialText = "AB12345";
    std::int32_t imagerInfo = 7;
    std::uint8_t option1 = 1;
    std::uint8_t option2 = 0;
    std::size_t trailerBytes = SIZE_MAX;
};

class CRawBytes
{
public:
    template <class T> void Put(T value)
    {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T)); // the build machines are little-endian, like the format
        m_bytes.append(reinterpret_cast<const char*>(raw), sizeof(T));
    }
    void PutText(const std::string& text, std::size_t size)
    {
        std::string block = text.substr(0, size);
        block.resize(size, '\0');
        m_bytes += block;
    }
    std::string& Bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

inline std::string RawFileBytes(const SRawFileValues& v)
{
    CRawBytes file;
    file.Put(v.magic);
    file.Put(v.uMin);
    file.Put(v.uMax);
    file.Put(v.vMin);
    file.Put(v.vMax);
    file.Put(v.scale);
    file.Put(v.version);
    for (float value : v.turntable)
    {
        file.Put(value);
    }
    file.Put(v.headerSerial);
    file.Put(v.headerDepth);
    file.Put(v.width);
    file.Put(v.height);
    file.Put(v.planeCount);
    for (std::uint64_t i = 0; i < std::uint64_t{v.width} * v.height * v.planeCount; ++i)
    {
        file.Put(static_cast<std::int32_t>(v.firstValue + static_cast<std::int32_t>(i)));
    }
    CRawBytes trailer;
    trailer.Put(v.fullResolution);
    trailer.Put(v.trailerSerial);
    trailer.Put(static_cast<std::uint32_t>(v.flags.size()));
    for (const int flag : v.flags)
    {
        trailer.Put(static_cast<std::uint8_t>(flag));
    }
    trailer.Put(v.panMultiplier);
    trailer.Put(v.trailerDepth);
    trailer.Put(v.imagingMode);
    trailer.PutText(v.serialText, 15);
    trailer.Put(v.imagerInfo);
    trailer.Put(v.option1);
    trailer.Put(v.option2);
    return file.Bytes() + trailer.Bytes().substr(0, std::min(v.trailerBytes, trailer.Bytes().size()));
}

// The scanner system of the tests: calibrations by the whole-number part of the depth.
class CTestScannerSystem : public CRefCounted, public IVXSystem
{
public:
    CRefPtr<ILaserCalibration> GetLaserCalibration(double depth) override
    {
        const auto found = m_calibrations.find(static_cast<int>(std::floor(depth)));
        return found == m_calibrations.end() ? CRefPtr<ILaserCalibration>() : found->second;
    }

    std::map<int, CRefPtr<ILaserCalibration>> m_calibrations;
};

// A three-laser calibration with that serial number, its layout being the test folder's stand-in.
inline CRefPtr<ILaserCalibration> MakeCalibration(const std::string& serial, double depth)
{
    SRecordValues values;
    values.serial = serial;
    values.depth = depth;
    const std::vector<std::uint8_t> record = Revision7Record(values);
    CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
    calibration->SetPandriveCount(4000);
    calibration->ReadFromBuffer(record.data(), static_cast<std::int32_t>(record.size()));
    return CRefPtr<ILaserCalibration>(calibration);
}

// Registers a scanner system with calibrations "AB12345" at depth 6 and "CD54321" at depth 7, and
// clears it again.
class CRegisteredScannerSystem
{
public:
    CRegisteredScannerSystem()
    {
        m_system->m_calibrations[6] = MakeCalibration("AB12345", 6.0);
        m_system->m_calibrations[7] = MakeCalibration("CD54321", 7.0);
        SystemSetScannerSystem(m_system.Get());
    }
    ~CRegisteredScannerSystem() { SystemSetScannerSystem(nullptr); }
    CRefPtr<ILaserCalibration> At(int depth) { return m_system->m_calibrations.at(depth); }

private:
    CRefPtr<CTestScannerSystem> m_system{new CTestScannerSystem()};
};

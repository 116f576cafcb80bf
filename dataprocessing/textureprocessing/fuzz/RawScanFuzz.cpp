// libFuzzer target over the raw scan reader: whatever the bytes of the two edge files, a read ends
// with a scan or an error. A scan that reads is written again and reads back the same.
//
// Input: one byte whose bits say which files exist (1 rising, 2 falling), four bytes giving the
// length of the rising file, then the rising file's bytes and the falling file's bytes.

#include "dataprocessing/textureprocessing/ILaserLayout.h"
#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "dataprocessing/textureprocessing/LaserIntersectionData.h"
#include "dataprocessing/textureprocessing/LaserScanData.h"
#include "dataprocessing/textureprocessing/tests/CalibrationRecords.h"
#include "framework/scan_framework/common/IVXSystem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// One calibration for every depth, so that a scan that reads can be written.
class CFuzzScannerSystem : public CRefCounted, public IVXSystem
{
public:
    CFuzzScannerSystem()
    {
        const std::vector<std::uint8_t> record = Revision7Record();
        CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
        calibration->SetPandriveCount(4000);
        calibration->ReadFromBuffer(record.data(), static_cast<std::int32_t>(record.size()));
        m_calibration = calibration;
    }
    CRefPtr<ILaserCalibration> GetLaserCalibration(double) override { return m_calibration; }

    CRefPtr<ILaserCalibration> m_calibration;
};

const std::string& Folder()
{
    static const std::string folder = []
    {
        // In the current folder, which the fuzz script makes the target's own work folder, so that
        // a run cut short leaves nothing outside it.
        std::string pattern = std::filesystem::current_path().string() + "/rawscan-scratch-XXXXXX";
        if (!::mkdtemp(pattern.data()))
        {
            std::abort();
        }
        CRefPtr<CFuzzScannerSystem> system(new CFuzzScannerSystem());
        SystemSetScannerSystem(system.Get());
        return pattern;
    }();
    static const bool cleanup = []
    {
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return true;
    }();
    (void)cleanup;
    return folder;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t size, bool exists)
{
    ::unlink(path.c_str());
    if (!exists)
    {
        return;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
    {
        std::abort();
    }
}

CRefPtr<CLaserScanData> NewScan()
{
    CRefPtr<CLaserScanData> scan(new CLaserScanData());
    CRefPtr<ILaserLayout> layout;
    SystemGetScannerSystem()->GetLaserCalibration(6.0)->GetLaserLayout(layout);
    scan->SetLaserLayout(layout);
    scan->SetCalibrationCheck(false);
    return scan;
}

void Require(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

bool SamePlanes(ILaserIntersectionData& a, ILaserIntersectionData& b, std::int32_t type)
{
    const LaserPositionPlanes* x = a.GetPlanes(type);
    const LaserPositionPlanes* y = b.GetPlanes(type);
    if (!x || !y)
    {
        return !x == !y;
    }
    for (std::uint32_t i = 0; i < a.GetPlaneCount(); ++i)
    {
        if ((*x)[i] != (*y)[i])
        {
            return false;
        }
    }
    return true;
}

void RequireSameScan(CLaserScanData& a, CLaserScanData& b)
{
    Require(a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight());
    std::int32_t ra[4] = {};
    std::int32_t rb[4] = {};
    a.GetRegion(ra[0], ra[1], ra[2], ra[3]);
    b.GetRegion(rb[0], rb[1], rb[2], rb[3]);
    Require(std::memcmp(ra, rb, sizeof ra) == 0);
    float ta[4] = {};
    float tb[4] = {};
    a.GetTurntablePosition(ta[0], ta[1], ta[2], ta[3]);
    b.GetTurntablePosition(tb[0], tb[1], tb[2], tb[3]);
    Require(std::memcmp(ta, tb, sizeof ta) == 0);
    Require(a.GetScale() == b.GetScale() && a.GetImagingMode() == b.GetImagingMode());
    Require(a.GetDepth() == b.GetDepth() && a.GetPanMultiplier() == b.GetPanMultiplier());
    Require(a.IsHalfResolution() == b.IsHalfResolution());
    std::int32_t ia = 0;
    std::int32_t ib = 0;
    bool a1 = false;
    bool a2 = false;
    bool b1 = false;
    bool b2 = false;
    std::uint8_t ma = 0;
    std::uint8_t mb = 0;
    a.GetCaptureSettings(ia, a1, a2, ma);
    b.GetCaptureSettings(ib, b1, b2, mb);
    Require(ia == ib && a1 == b1 && a2 == b2);
    CRefPtr<ILaserIntersectionData> pa;
    CRefPtr<ILaserIntersectionData> pb;
    a.GetIntersectionData(pa);
    b.GetIntersectionData(pb);
    Require(pa->GetPlaneCount() == pb->GetPlaneCount());
    Require(SamePlanes(*pa, *pb, 1) && SamePlanes(*pa, *pb, 2));
    Require(pa->GetPanPositions() == pb->GetPanPositions());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
    {
        return 0;
    }
    const std::string base = Folder() + "/scan";
    std::uint32_t risingSize = 0;
    std::memcpy(&risingSize, data + 1, 4);
    const std::size_t rest = size - 5;
    const std::size_t split = risingSize % (rest + 1);
    Put(base + "_Raising.dat", data + 5, split, (data[0] & 1) != 0);
    Put(base + "_Falling.dat", data + 5 + split, rest - split, (data[0] & 2) != 0);
    Put(base + "_PanDrivePositions.xls", nullptr, 0, false);

    CRefPtr<CLaserScanData> first = NewScan();
    try
    {
        Require(first->ReadFromFile(base.c_str()));
    }
    catch (CError* error)
    {
        delete error;
        return 0;
    }
    CRefPtr<ILaserIntersectionData> planes;
    first->GetIntersectionData(planes);
    const std::string again = Folder() + "/again";
    for (const char* suffix : {"_Raising.dat", "_Falling.dat"})
    {
        Put(again + suffix, nullptr, 0, false);
    }
    try
    {
        if (!first->WriteToFile(again.c_str()))
        {
            Require(planes->GetPlaneCount() == 0);
            return 0;
        }
        CRefPtr<CLaserScanData> second = NewScan();
        Require(second->ReadFromFile(again.c_str()));
        RequireSameScan(*first, *second);
    }
    catch (CError* error)
    {
        delete error;
        std::abort();
    }
    return 0;
}

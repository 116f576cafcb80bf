#include "dataprocessing/textureprocessing/LaserCalibrationLoader.h"

#include "dataprocessing/textureprocessing/LaserCalibration.h"
#include "framework/scan_framework/common/IPanScanner.h"
#include "framework/scan_framework/common/IVXSystem.h"
#include "shared/platform/IPathManager.h"
#include "shared/platform/NativePath.h"
#include "shared/platform/VXStringUtil.h"
#include "shared/system/SystemHelpers.h"
#include "shared/system/ValidatePointer.h"

#include <cmath>
#include <exception>
#include <string>

namespace
{
constexpr const char* kFile = "LaserCalibrationLoader";
constexpr const char* kExtension = "laser";
// Calibrations this close to a requested depth (inches) are of that depth.
constexpr double kDepthTolerance = 0.01;

// For a guard inside catch (...): an error of class E with the text, the caught framework error as
// its cause; a standard-library failure adds its own message after two blanks, anything else
// " An unknown (...) error occurred.".
template <class E = CError> E* WrapCaught(int line, const std::string& text)
{
    try
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        E* error = NewError<E>(nullptr, kFile, line, "%s", text.c_str());
        error->AppendString("  %s", failure.what());
        return error;
    }
    catch (...)
    {
        return WrapCurrentError<E>(kFile, line, text.c_str(), EComText::AppendAfterTwoBlanks);
    }
}

// Whether the calibration belongs to the scanner with that serial number: by the whole text, or by
// the number of the last five characters for a record that stores only that number. (The number
// alone would let two scanners whose serial numbers end alike share their calibrations.)
bool IsForScanner(ILaserCalibration& calibration, const ISerialNmbr& serial)
{
    if (auto* own = dynamic_cast<CLaserCalibration*>(&calibration))
    {
        return own->HasSerialNumber(serial);
    }
    ISerialNmbr* held = calibration.GetSerialNumber();
    return held && held->ToInt() == serial.ToInt();
}

std::int32_t PandriveCountOf(IPanScanner& scanner)
{
    const std::int32_t count = scanner.GetPandriveQuadCountsPerRev();
    if (count <= 0)
    {
        throw NewError<CLaserCalibrationLoaderError>(
            nullptr, kFile, __LINE__,
            "The scanner reports %d pan-drive steps per turn; calibrations need more.", count);
    }
    return count;
}

// A calibration whose record could not be read: the search goes on without it.
void ReportDamaged(const std::string& text, int line)
{
    CError::HandleAndDelete(WrapCaught(line, text), eSeveritySilent, "File.Read");
}
} // namespace

CLaserCalibrationLoader::CLaserCalibrationLoader() = default;

CLaserCalibrationLoader::~CLaserCalibrationLoader() = default;

void CLaserCalibrationLoader::SetCalibrationPath(const char* folder)
{
    m_folder = folder ? folder : "";
}

std::string CLaserCalibrationLoader::ResolvedFolder() const
{
    std::string folder = NativePath::Normalize(m_folder.c_str());
    if (folder.empty() || folder[0] == '/' || NativePath::HasDrivePrefix(folder))
    {
        return folder;
    }
    CRefPtr<IPathManager> paths = SystemGetPathManager();
    const char* root = paths ? paths->GetRootPath(true) : nullptr;
    if (!root || !*root)
    {
        return folder;
    }
    while (folder.rfind("./", 0) == 0)
    {
        folder.erase(0, 2);
    }
    if (folder == ".")
    {
        folder.clear();
    }
    return root + folder;
}

void CLaserCalibrationLoader::LoadScannerCalibrations(CCalibrationList& calibrations,
                                                      const ISerialNmbr& serial)
{
    CRefPtr<IPanScanner> scanner = SystemGetCurrentScanner();
    if (!scanner)
    {
        throw NewError<CLaserCalibrationLoaderError>(nullptr, kFile, __LINE__,
                                                     "No Scanner Object in the system.");
    }
    const std::int32_t pandriveCount = PandriveCountOf(*scanner);
    CCalibrationList found;
    for (std::int32_t range = 0; range < 2; ++range)
    {
        CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
        calibration->SetPandriveCount(pandriveCount);
        bool loaded = false;
        try
        {
            loaded = calibration->LoadFromScanner(range, false);
        }
        catch (...)
        {
            // A damaged record in the scanner must not hide the folder's files.
            ReportDamaged(
                FormatText("Exception while loading the calibration stored in the scanner for depth "
                           "range %d. Probably corrupt format.",
                           range),
                __LINE__);
        }
        if (loaded && IsForScanner(*calibration, serial))
        {
            found.emplace_back(calibration);
        }
    }
    if (found.size() == 2)
    {
        calibrations = std::move(found);
        return;
    }
    try
    {
        AddFolderCalibrations(found, serial, pandriveCount);
        calibrations = std::move(found);
    }
    catch (...)
    {
        throw WrapCaught<CLaserCalibrationLoaderError>(
            __LINE__,
            FormatText("Unable to enumerate all of the calibrations for scanner: #%s.  Calibrations "
                       "directory: %s.",
                       serial.GetText(), m_folder.c_str()));
    }
}

void CLaserCalibrationLoader::AddFolderCalibrations(CCalibrationList& calibrations, const ISerialNmbr& serial,
                                                    std::int32_t pandriveCount) const
{
    const std::string folder = ResolvedFolder();
    CRefPtr<CStringVector> files = GetAllFiles(folder.c_str(), true, true, false, kExtension, false);
    const std::int32_t count = files ? files->GetCount() : 0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::string path = files->Get(i);
        CRefPtr<CLaserCalibration> calibration(new CLaserCalibration());
        calibration->SetPandriveCount(pandriveCount);
        const std::string damaged =
            FormatText("Exception while loading calib. file %s. Probably corrupt format.", path.c_str());
        bool loaded = false;
        try
        {
            loaded = calibration->LoadFromFile(path.c_str(), false, true);
            if (!loaded)
            {
                throw NewError(nullptr, kFile, __LINE__, "The file holds no calibration record.");
            }
        }
        catch (...)
        {
            ReportDamaged(damaged, __LINE__);
        }
        try
        {
            if (loaded && IsForScanner(*calibration, serial))
            {
                calibration->SetPandriveCount(pandriveCount);
                calibration->SetFilePath(path.c_str());
                calibrations.emplace_back(calibration);
            }
        }
        catch (...)
        {
            CError::LogAndDelete(WrapCaught<CLaserCalibrationLoaderError>(
                __LINE__,
                FormatText("Unable to check the serial number of calibration file: %s.", path.c_str())));
        }
    }
}

void CLaserCalibrationLoader::LoadCalibration(CRefPtr<ILaserCalibration>& calibration,
                                              const ISerialNmbr& serial, double depth, bool computeMaps,
                                              bool forceReload)
{
    calibration = nullptr;
    try
    {
        CRefPtr<IVXSystem> system = SystemGetScannerSystem();
        CRefPtr<ILaserCalibration> current = system ? system->GetLaserCalibration(depth) : nullptr;
        if (current && !forceReload && IsForScanner(*current, serial) && current->GetDepth() == depth)
        {
            if (computeMaps && !current->ComputeXYMaps())
            {
                ISerialNmbr* held = current->GetSerialNumber();
                throw NewError(nullptr, kFile, __LINE__,
                               "Error computing XY maps for loaded calibration #%s at depth %.2lf",
                               held ? held->GetText() : "", current->GetDepth());
            }
            calibration = current;
            return;
        }
        CCalibrationList candidates;
        LoadScannerCalibrations(candidates, serial);
        CRefPtr<ILaserCalibration> chosen;
        for (const CRefPtr<ILaserCalibration>& candidate : candidates)
        {
            if (IsForScanner(*candidate, serial) &&
                std::fabs(candidate->GetDepth() - depth) < kDepthTolerance)
            {
                chosen = candidate;
                break;
            }
        }
        if (!chosen)
        {
            return;
        }
        std::string path;
        chosen->GetFilePath(path);
        if (!path.empty())
        {
            if (!chosen->LoadFromFile(path.c_str(), computeMaps, false))
            {
                throw NewError<CLaserCalibrationLoaderError>(
                    nullptr, kFile, __LINE__,
                    "Unable to load the calibration file for scanner #%s from file: %s.", serial.GetText(),
                    path.c_str());
            }
            // Reading starts from a reset calibration, which forgets where it came from.
            chosen->SetFilePath(path.c_str());
        }
        else if (!chosen->LoadFromScanner(chosen->GetDepthRange(), computeMaps))
        {
            // A failed read leaves the calibration reset: it must not be handed out.
            throw NewError<CLaserCalibrationLoaderError>(
                nullptr, kFile, __LINE__,
                "Unable to load the calibration stored in scanner #%s for depth range %d.", serial.GetText(),
                chosen->GetDepthRange());
        }
        calibration = chosen;
    }
    catch (...)
    {
        throw WrapCaught<CLaserCalibrationLoaderError>(
            __LINE__,
            FormatText("Unable to load the calibration for scanner #%s.  Please make sure that this file "
                       "exists in the calibrations directory: %s.",
                       serial.GetText(), m_folder.c_str()));
    }
}

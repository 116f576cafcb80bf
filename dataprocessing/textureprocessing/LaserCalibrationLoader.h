#pragma once

#include "dataprocessing/textureprocessing/ILaserCalibrationLoader.h"

#include <string>

ORVELLE_DECLARE_ERROR(CLaserCalibrationLoaderError, ILaserCalibrationLoaderError);

// The scan engine's calibration loader. A relative calibrations folder lies inside the root folder
// of the module's path manager (inside the current folder when there is none). No lock: one thread
// at a time.
class ORVELLE_API CLaserCalibrationLoader : public virtual CRefCounted, public ILaserCalibrationLoader
{
public:
    CLaserCalibrationLoader();
    ~CLaserCalibrationLoader() override;

    void LoadCalibration(CRefPtr<ILaserCalibration>& calibration, const ISerialNmbr& serial, double depth,
                         bool computeMaps, bool forceReload) override;
    void SetCalibrationPath(const char* folder) override;
    void LoadScannerCalibrations(CCalibrationList& calibrations, const ISerialNmbr& serial) override;

    // The folder as set.
    const std::string& GetCalibrationPath() const { return m_folder; }

private:
    // The folder whose files are listed.
    std::string ResolvedFolder() const;
    void AddFolderCalibrations(CCalibrationList& calibrations, const ISerialNmbr& serial,
                               std::int32_t pandriveCount) const;

    std::string m_folder = "./";
};

#pragma once

#include "compat/Export.h"
#include "dataprocessing/textureprocessing/ILaserCalibration.h"
#include "framework/ui_framework/RefCounted.h"
#include "framework/ui_framework/RefPtr.h"
#include "shared/system/Error.h"

#include <vector>

class ISerialNmbr;

ORVELLE_DECLARE_ERROR(ILaserCalibrationLoaderError, CError);

// Finds the laser calibrations of a scanner (one per depth range) - those the scanner stores first,
// then the `.laser` files of the calibrations folder - and loads the one for a depth. Only the
// content of a file counts (serial number and depth), never its name. Every call reads the scanner
// and the folder afresh; the calibrations handed out belong to the caller.
class ORVELLE_API ILaserCalibrationLoader : public virtual IRefCounted
{
public:
    using CCalibrationList = std::vector<CRefPtr<ILaserCalibration>>;

    // The scanner system's calibration for the depth when it is the scanner's and of exactly that
    // depth (unless forceReload), else the first of the scanner's calibrations within 0.01 inch of
    // the depth, loaded in full; null when there is none.
    virtual void LoadCalibration(CRefPtr<ILaserCalibration>& calibration, const ISerialNmbr& serial,
                                 double depth, bool computeMaps, bool forceReload) = 0;
    virtual void SetCalibrationPath(const char* folder) = 0;
    // The scanner's calibrations: those it stores, and unless it stores both ranges, those of the
    // folder's files in listing order. Damaged files are reported and skipped.
    virtual void LoadScannerCalibrations(CCalibrationList& calibrations, const ISerialNmbr& serial) = 0;
};

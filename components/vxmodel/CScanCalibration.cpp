#include "components/vxmodel/CScanCalibration.h"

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

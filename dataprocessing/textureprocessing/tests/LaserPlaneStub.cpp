#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/tests/LaserPartsStub.h"

CRefPtr<ILaserPlane> CreateLaserPlane()
{
    return CRefPtr<ILaserPlane>(new CStubLaserPlane());
}

#include "dataprocessing/textureprocessing/LaserCalibrationParts.h"
#include "dataprocessing/textureprocessing/tests/LaserPartsStub.h"

CRefPtr<ILaserLayout> CreateLaserLayout()
{
    return CRefPtr<ILaserLayout>(new CStubLaserLayout());
}

#include "device/parts/CCDFactory.h"

#include "device/parts/PartCommands.h"
#include "device/parts/ToshibaT8E84Sensor.h"

CRefPtr<IImageSensor> CCDFactory::CreatePart(std::uint32_t)
{
    return CreateCheckedPart<IImageSensor, CToshibaT8E84Sensor>("CCDFactory", __LINE__);
}

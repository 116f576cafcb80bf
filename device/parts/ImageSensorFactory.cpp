#include "device/parts/ImageSensorFactory.h"

#include "device/parts/Omnivision3620.h"
#include "device/parts/PartCommands.h"
#include "device/parts/ToshibaT8E84Sensor.h"

CRefPtr<IImageSensor> ImageSensorFactory::CreatePart(std::uint32_t revision)
{
    if (revision == 1)
    {
        return CreateCheckedPart<IImageSensor, CToshibaT8E84Sensor>("ImageSensorFactory", __LINE__);
    }
    return CreateCheckedPart<IImageSensor, COmnivision3620>("ImageSensorFactory", __LINE__);
}

#include "device/parts/ADCFactory.h"

#include "device/parts/Omni3620ADC.h"
#include "device/parts/PartCommands.h"

CRefPtr<IAnalogDigitalConverter> ADCFactory::CreatePart(std::uint32_t revision)
{
    if (revision == 1)
    {
        return CreateCheckedPart<IAnalogDigitalConverter, CADC>("ADCFactory", __LINE__);
    }
    return CreateCheckedPart<IAnalogDigitalConverter, COmni3620ADC>("ADCFactory", __LINE__);
}

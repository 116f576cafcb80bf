#include "device/parts/ADC_CCDFactory.h"

#include "device/parts/ADCZoran4200.h"
#include "device/parts/PartCommands.h"

CRefPtr<IAnalogDigitalConverter> ADC_CCDFactory::CreatePart(std::uint32_t)
{
    return CreateCheckedPart<IAnalogDigitalConverter, CADCZoran4200>("ADC_CCDFactory", __LINE__);
}

#include "device/parts/FanFactory.h"

#include "device/parts/PartCommands.h"

CRefPtr<IFan> FanFactory::CreatePart(std::uint32_t)
{
    return CreateCheckedPart<IFan, IFan>("FanFactory", __LINE__);
}

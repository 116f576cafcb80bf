#include "device/parts/DiffuseSourceFactory.h"

#include "device/parts/DiffuseSource.h"
#include "device/parts/PartCommands.h"

CRefPtr<ILightSource> DiffuseSourceFactory::CreatePart(std::uint32_t)
{
    return CreateCheckedPart<ILightSource, CDiffuseSource>("DiffuseSourceFactory", __LINE__);
}

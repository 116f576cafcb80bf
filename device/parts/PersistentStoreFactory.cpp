#include "device/parts/PersistentStoreFactory.h"

#include "device/parts/EEProm.h"
#include "device/parts/PartCommands.h"

CRefPtr<IPersistentStore> PersistentStoreFactory::CreatePart(std::uint32_t)
{
    return CreateCheckedPart<IPersistentStore, CEEProm>("PersistentStoreFactory", __LINE__);
}

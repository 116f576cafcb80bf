#include "device/parts/ScannerConfigFactory.h"

#include "device/parts/PartCommands.h"
#include "device/parts/ScannerConfig.h"

CRefPtr<IScannerConfig> ScannerConfigFactory::CreatePart(std::uint32_t)
{
    return CreateCheckedPart<IScannerConfig, CScannerConfig>("ScannerConfigFactory", __LINE__);
}

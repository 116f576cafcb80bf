#include "device/parts/LaserSourceFactory.h"

#include "device/parts/PartCommands.h"
#include "device/parts/PicLaserSource_v2.h"

namespace
{
constexpr const char* kFile = "LaserSourceFactory";
}

CRefPtr<CLaserSource> LaserSourceFactory::CreatePart(std::uint32_t revision)
{
    if (revision < 0x100)
    {
        return CreateCheckedPart<CLaserSource, CLaserSource>(kFile, __LINE__);
    }
    if (revision < 0x200)
    {
        return CreateCheckedPart<CLaserSource, CPicLaserSource>(kFile, __LINE__);
    }
    return CreateCheckedPart<CLaserSource, CPicLaserSource_v2>(kFile, __LINE__);
}

#include "device/parts/PanDriveFactory.h"

#include "device/parts/PartGuard.h"

CRefPtr<CPandrive> PanDriveFactory::CreatePart(std::uint32_t)
{
    return Guarded("PanDriveFactory", __LINE__, "Error in method CreatePart()",
                   []
                   {
                       CRefPtr<CPandrive> part = new CPandrive();
                       ThrowIfNull(part.Get());
                       return part;
                   });
}

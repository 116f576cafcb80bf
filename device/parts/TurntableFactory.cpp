#include "device/parts/TurntableFactory.h"

#include "device/parts/PartGuard.h"
#include "device/parts/PicTurntable.h"
#include "device/parts/TurntableM.h"

CRefPtr<CTurntable> TurntableFactory::CreatePart(std::uint32_t revision)
{
    return Guarded("TurntableFactory", __LINE__, "Error in method CreatePart()",
                   [&]
                   {
                       CRefPtr<CTurntable> part;
                       if (revision == 0)
                       {
                           part = new CTurntable();
                       }
                       else if (revision <= 0x101)
                       {
                           part = new CPicTurntable();
                       }
                       else
                       {
                           part = new CTurntableM();
                       }
                       ThrowIfNull(part.Get());
                       return part;
                   });
}

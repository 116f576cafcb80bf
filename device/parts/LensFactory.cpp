#include "device/parts/LensFactory.h"

#include "device/parts/AOET_LS0195_Heated.h"
#include "device/parts/BasoBH.h"
#include "device/parts/PartGuard.h"
#include "shared/system/ValidatePointer.h"

CRefPtr<ILens> LensFactory::CreatePart(std::uint32_t revision, double nominalInches, bool basoLens)
{
    return Guarded("LensFactory", __LINE__, "Error in method CreatePart()",
                   [&]
                   {
                       CRefPtr<ILens> part;
                       if (basoLens)
                       {
                           part = new CBasoBH();
                       }
                       else if (revision >= 0x200)
                       {
                           part = new CAOET_LS0195_Heated(nominalInches);
                       }
                       else
                       {
                           part = new CAOET_LS0195(nominalInches);
                       }
                       ThrowIfNull(part.Get());
                       return part;
                   });
}

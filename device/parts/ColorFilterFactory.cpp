#include "device/parts/ColorFilterFactory.h"

#include "device/parts/ColorFilter.h"
#include "device/parts/NullColorFilter.h"
#include "device/parts/PartGuard.h"

CRefPtr<IColorFilter> ColorFilterFactory::CreatePart(std::uint32_t revision)
{
    return Guarded("ColorFilterFactory", __LINE__, "Error in method CreatePart()",
                   [&]
                   {
                       CRefPtr<IColorFilter> part;
                       if (revision >= 0x300)
                       {
                           part = new CColorFilter();
                       }
                       else
                       {
                           part = new CNullColorFilter();
                       }
                       ThrowIfNull(part.Get());
                       return part;
                   });
}

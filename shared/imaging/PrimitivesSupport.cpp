#include "shared/imaging/PrimitivesSupport.h"

#include "shared/system/ValidatePointer.h"

namespace primitives
{
void Fail(const char* group, const char* operation)
{
    throw NewError<CPerformancePrimitivesError>(nullptr, "PrimitivesSupport", __LINE__, "Error in %s::%s",
                                                group, operation);
}
} // namespace primitives

#pragma once

#include <cstdint>

// The kinds of model element, numbered as the model store passes them on its interfaces.
enum eVXElementType : std::int32_t
{
    vxUnknownElementType = 0,
    vxFamily = 1,
    vxScan = 2,
    vxCurve = 3,
    vxSurface = 4,
};

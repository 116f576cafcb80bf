#include "components/vxmodel/CScan.h"

// From the filtered depth grid to the scan's mesh.

HRESULT CScan::_doDepth2Vertices()
{
    return E_NOTIMPL;
}

HRESULT CScan::GenerateTopology(bool, bool, bool, bool, bool, double, float, std::uint16_t, std::uint16_t,
                                std::uint16_t)
{
    return E_NOTIMPL;
}

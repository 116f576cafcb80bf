#include "components/vxmodel/CScan.h"

HRESULT CScan::Overlap(IScan*, float, VXVector*, LONG, VXMatrixPixel*, LONG, VXUVOverlap*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::OverlapEx(IScan*, float, VXVector*, LONG, VXMatrixPixel*, LONG, VXUVOverlap*, LONG*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doGetNeighborOverlap(IScan*, float, float, float, float, LONG, LONG, float, const CMatrix4&,
                                     const VXVector*, float*, float*, LONG*)
{
    return E_NOTIMPL;
}

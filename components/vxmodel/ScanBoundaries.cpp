#include "components/vxmodel/CScan.h"

HRESULT CScan::GetBoundariesM(LONG, VXMatrixPixel*, LONG*)
{
    return E_NOTIMPL;
}

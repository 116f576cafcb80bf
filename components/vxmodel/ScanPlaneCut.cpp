#include "components/vxmodel/CScan.h"

HRESULT CScan::PlaneCut(VXPlane*, LONG, float)
{
    return E_NOTIMPL;
}

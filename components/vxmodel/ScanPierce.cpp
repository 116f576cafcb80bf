#include "components/vxmodel/CScan.h"

HRESULT CScan::Pierce(VXPoint*, VXVector*, VXVector*, float, VXVertex*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::PierceT(VXPoint*, VXVector*, VXVector*, float, float*, float*, VXPoint*, VXVector*, LONG*)
{
    return E_NOTIMPL;
}

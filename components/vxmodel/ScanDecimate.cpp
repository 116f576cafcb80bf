#include "components/vxmodel/CScan.h"

HRESULT CScan::Decimate(float, LONG, LONG)
{
    CMethodTrace trace(this, u"CScan::Decimate");
    return E_NOTIMPL;
}

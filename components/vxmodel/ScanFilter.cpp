#include "components/vxmodel/CScan.h"

// The filter driver: raw depth to filtered depth to mesh to texture.

HRESULT CScan::Filter(VXFilterParms*)
{
    CMethodTrace trace(this, u"CScan::Filter");
    return E_NOTIMPL;
}

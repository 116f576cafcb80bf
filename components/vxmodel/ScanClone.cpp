#include "components/vxmodel/CScan.h"

HRESULT CScan::CopyTopology(LONG, VXVertex*, LONG, VXTriangle*)
{
    CMethodTrace trace(this, u"CScan::CopyTopology");
    return E_NOTIMPL;
}

HRESULT CScan::Clone(IScan*, LONG, LONG)
{
    CMethodTrace trace(this, u"CScan::Clone");
    return E_NOTIMPL;
}

HRESULT CScan::RestoreOriginalPosition()
{
    CMethodTrace trace(this, u"CScan::RestoreOriginalPosition");
    return E_NOTIMPL;
}

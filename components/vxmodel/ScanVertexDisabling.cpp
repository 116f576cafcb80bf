#include "components/vxmodel/CScan.h"

HRESULT CScan::DisableVertex(VXPixel*)
{
    return E_NOTIMPL;
}

HRESULT CScan::DisableVertexT(float, float)
{
    return E_NOTIMPL;
}

HRESULT CScan::DisableVertexM(LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::DisableVertexI(LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::ComputeEdgeCount()
{
    return E_NOTIMPL;
}

HRESULT CScan::get_EdgeCount(VXPixel*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::get_EdgeCountT(float, float, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::get_EdgeCountM(LONG, LONG, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doDisableVertexZ(LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doDisableVertexZ(VXPixel*)
{
    return E_NOTIMPL;
}

#include "components/vxmodel/CScan.h"

HRESULT CScan::put_VertexCount(LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::get_Vertex(LONG, VXVertex*)
{
    return E_NOTIMPL;
}

HRESULT CScan::putref_Vertex(LONG, VXVertex)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetVertices(LONG, VXVertex*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetVerticesEx(LONG, LONG, VXVertex*)
{
    return E_NOTIMPL;
}

HRESULT CScan::put_TriangleCount(LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::get_Triangle(LONG, VXTriangle*)
{
    return E_NOTIMPL;
}

HRESULT CScan::putref_Triangle(LONG, VXTriangle)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetTriangles(LONG, VXTriangle*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetTrianglesEx(LONG, LONG, VXTriangle*)
{
    return E_NOTIMPL;
}

HRESULT CScan::PutTopology(LONG, VXVertex*, LONG, VXTriangle*)
{
    return E_NOTIMPL;
}

HRESULT CScan::PutTopologyEx(LONG, LONG, LONG, VXVertex*, LONG, LONG, LONG, VXTriangle*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetTristrips(LONG, LONG*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetTristripCount(LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetTristripLength(LONG, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetTristrip(LONG, LONG*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::get_TriangleNormal(LONG, VXVector*)
{
    return E_NOTIMPL;
}

HRESULT CScan::get_SurfaceArea(double*)
{
    return E_NOTIMPL;
}

HRESULT CScan::Flip()
{
    return E_NOTIMPL;
}

HRESULT CScan::GetRawTopology(LONG, LONG, VXVertex*, LONG*, LONG, VXTriangle*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetDecimated(float, LONG, LONG, LONG, VXVertex*, LONG*, LONG, VXTriangle*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doGetVertexTriangleCount(LONG*, LONG*, LONG*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doGetConnectedTriangles(LONG, LONG, CVXLUTIndex&, CLumpArrayEx<CVXLUTIndex>&)
{
    return E_NOTIMPL;
}

#include "components/vxmodel/CScan.h"

#include "components/vxmodel/ScanStep.h"

// The scan's mesh: loading, look-up tables, raw topology, normals, culling, removal and
// reprocessing.

HRESULT CScan::ComputeRawTopology(LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::AddTriangleT(float, float, VXPoint*, float, float, VXPoint*, float, float, VXPoint*)
{
    return E_NOTIMPL;
}

HRESULT CScan::GetNewTriangleABC(float, float, VXPoint*, float, float, VXPoint*, float, float, VXPoint*,
                                 LONG*, LONG*, LONG*)
{
    return E_NOTIMPL;
}

HRESULT CScan::ProcessTopology(LONG, LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doVertices2VertexLUT()
{
    return E_NOTIMPL;
}

HRESULT CScan::_doTriangles2TriangleLUT(std::set<std::uint32_t>&)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doVertexLUT2Triangles()
{
    return E_NOTIMPL;
}

HRESULT CScan::_doUpdateTopology()
{
    return E_NOTIMPL;
}

HRESULT CScan::RemoveDisabledTopology()
{
    return E_NOTIMPL;
}

HRESULT CScan::_doRemoveCulledTriangleVertices()
{
    return E_NOTIMPL;
}

HRESULT CScan::_doUpdateDuplicates(const std::vector<LONG>&)
{
    return E_NOTIMPL;
}

HRESULT CScan::_doWriteTopology()
{
    return E_NOTIMPL;
}

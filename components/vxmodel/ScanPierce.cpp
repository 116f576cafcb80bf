#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/CPierceRay.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/ScanQuery.h"

#include <cmath>

// Piercing a scan's mesh with a short segment, using the look-up tables as the spatial index.

namespace
{
using Point = CPierceRay::Point;

// The model's units per inch; 1 for a scan that belongs to no model.
HRESULT UnitsPerInch(IModel* model, float& units)
{
    units = 1.0f;
    return model != nullptr ? model->get_UnitsPerInch(&units) : S_OK;
}
} // namespace

HRESULT CScan::Pierce(VXPoint* pCenterPoint, VXVector* pPierceVector, VXVector* pHalfSpace, float tolerance,
                      VXVertex* pHit, LONG* pTrianglePos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Pierce [tolerance = %f]", tolerance);
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (const HRESULT hr = CheckPointers(trace, {{pCenterPoint, u"CScan::Pierce (pCenterPoint)"},
                                                         {pPierceVector, u"CScan::Pierce (pPierceVector)"},
                                                         {pHalfSpace, u"CScan::Pierce (pHalfSpace)"},
                                                         {pHit, u"CScan::Pierce (pHit)"},
                                                         {pTrianglePos, u"CScan::Pierce (pTrianglePos)"}});
                FAILED(hr))
            {
                return hr;
            }
            return WithLoadedTopology(*this, 1, true,
                                      [&] {
                                          return PierceLoaded(*pCenterPoint, *pPierceVector, *pHalfSpace,
                                                              tolerance, *pHit, *pTrianglePos);
                                      });
        });
}

HRESULT CScan::PierceLoaded(const VXPoint& center, const VXVector& pierce, const VXVector& halfSpace,
                            float tolerance, VXVertex& hit, LONG& trianglePos)
{
    hit = VXVertex{-1, -1, 0, 0, 0, 0, 0, 0};
    float units = 1.0f;
    const HRESULT hr = UnitsPerInch(Model(), units);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    const float tol = tolerance / units;
    const Point c{center.x / units, center.y / units, center.z / units, 1};
    const bool useHalfSpace =
        std::sqrt(halfSpace.i * halfSpace.i + halfSpace.j * halfSpace.j + halfSpace.k * halfSpace.k) > 0.001f;
    const float length = std::sqrt(pierce.i * pierce.i + pierce.j * pierce.j + pierce.k * pierce.k);
    const float scale = length > 0.0f ? tol / length : 0.0f;
    const Point p{pierce.i * scale, pierce.j * scale, pierce.k * scale, 0};
    const float hx = std::max(std::fabs(p.x), 0.01f);
    const float hy = std::max(std::fabs(p.y), 0.01f);
    int firstColumn = 0;
    int lastColumn = -1;
    int firstRow = 0;
    int lastRow = -1;
    CVertexLUT::ExtentRange(m_dataVertexLUT.m_extentsU, c.x - 1.5f * hx, c.x + 1.5f * hx, firstColumn,
                            lastColumn);
    CVertexLUT::ExtentRange(m_dataVertexLUT.m_extentsV, c.y - 1.5f * hy, c.y + 1.5f * hy, firstRow, lastRow);
    CPierceRay ray(Point{c.x - p.x, c.y - p.y, c.z - p.z, 1}, Point{c.x + p.x, c.y + p.y, c.z + p.z, 1});

    const auto& vertices = Topology().GetSharedVertexLumps(false);
    const auto& triangles = Topology().GetSharedTriangleLumps(false);
    bool intersected = false;
    bool accepted = false;
    VXPixel pixel{-1, -1};
    LONG found = 0;
    Point point{};
    CPierceRay::Normal normal{};
    const auto test = [&](LONG e)
    {
        trianglePos = e;
        VXPixel at{};
        if (e <= 0 || !ray.PierceTriangle(vertices, triangles, e, at))
        {
            return false;
        }
        intersected = true;
        pixel = at;
        found = e;
        point = ray.Hit();
        normal = ray.HitNormal();
        const float facing = normal.i * halfSpace.i + normal.j * halfSpace.j + normal.k * halfSpace.k;
        return !useHalfSpace || facing > 0.0f;
    };
    const CMatrix<int, 2, 0>& cells = m_dataTriangleLUT.m_cells;
    // The quads of the candidate range that the table holds.
    lastColumn = std::min(lastColumn, cells.GetWidth() - 1);
    lastRow = std::min(lastRow, cells.GetHeight() - 1);
    for (int u = firstColumn; u <= lastColumn && !accepted; ++u)
    {
        for (int v = firstRow; v <= lastRow && !accepted; ++v)
        {
            for (int channel = 0; channel < 2 && !accepted; ++channel)
            {
                accepted = test(cells.GetAt(u, v, channel));
            }
        }
    }
    const auto& extra = m_dataTriangleLUT.m_indices;
    for (std::uint32_t i = extra.GetSize(); i > 0 && !accepted; --i)
    {
        accepted = test(extra[i - 1]);
    }
    if (!intersected)
    {
        return S_FALSE;
    }
    hit = VXVertex{pixel.u,         pixel.v,  point.x * units, point.y * units,
                   point.z * units, normal.i, normal.j,        normal.k};
    trianglePos = found;
    return S_OK;
}

HRESULT CScan::PierceT(VXPoint* pCenterPoint, VXVector* pPierceVector, VXVector* pHalfSpace, float tolerance,
                       float* pTu, float* pTv, VXPoint* pPoint, VXVector* pNormal, LONG* pTrianglePos)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::PierceT [tolerance = %f]", tolerance);
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (const HRESULT hr = CheckPointers(trace, {{pCenterPoint, u"CScan::PierceT (pCenterPoint)"},
                                                         {pPierceVector, u"CScan::PierceT (pPierceVector)"},
                                                         {pHalfSpace, u"CScan::PierceT (pHalfSpace)"},
                                                         {pTu, u"CScan::PierceT (pTu)"},
                                                         {pTv, u"CScan::PierceT (pTv)"},
                                                         {pPoint, u"CScan::PierceT (pPoint)"},
                                                         {pNormal, u"CScan::PierceT (pNormal)"},
                                                         {pTrianglePos, u"CScan::PierceT (pTrianglePos)"}});
                FAILED(hr))
            {
                return hr;
            }
            return WithLoadedTopology(*this, 1, true,
                                      [&]() -> HRESULT
                                      {
                                          VXVertex hit{};
                                          const HRESULT hr = Pierce(pCenterPoint, pPierceVector, pHalfSpace,
                                                                    tolerance, &hit, pTrianglePos);
                                          if (FAILED(hr))
                                          {
                                              return CStoreMethod::Fail(*this, hr);
                                          }
                                          if (hr != S_OK)
                                          {
                                              *pNormal = VXVector{};
                                              *pPoint = VXPoint{};
                                              *pTrianglePos = -1;
                                              return hr;
                                          }
                                          _doPixel2Texture(VXPixel{hit.u, hit.v}, *pTu, *pTv);
                                          *pPoint = VXPoint{hit.x, hit.y, hit.z};
                                          *pNormal = VXVector{hit.i, hit.j, hit.k};
                                          return S_OK;
                                      });
        });
}

#include "components/vxmodel/CElementPosition.h"
#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/CRigidTransform.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/FillOverlapMatrix.h"
#include "components/vxmodel/IFamily.h"
#include "components/vxmodel/ScanQuery.h"
#include "components/vxmodel/VXModelErrors.h"

#include <climits>
#include <cmath>
#include <new>
#include <vector>

// Where a scan's surface lies on a neighbour scan's surface.

namespace
{
CMatrix4 ToMatrix(const CRigidTransform& transform)
{
    CMatrix4 m;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            m(r, c) = static_cast<float>(transform(r, c));
        }
    }
    return m;
}

VXVector Turned(const CMatrix4& m, float i, float j, float k)
{
    return VXVector{i * m(0, 0) + j * m(1, 0) + k * m(2, 0), i * m(0, 1) + j * m(1, 1) + k * m(2, 1),
                    i * m(0, 2) + j * m(1, 2) + k * m(2, 2)};
}

VXPoint Moved(const CMatrix4& m, float x, float y, float z)
{
    const VXVector turned = Turned(m, x, y, z);
    return VXPoint{turned.i + m(3, 0), turned.j + m(3, 1), turned.k + m(3, 2)};
}
} // namespace

HRESULT CScan::_doGetNeighborOverlap(IScan* pNeighbor, float xMin, float xMax, float yMin, float yMax,
                                     LONG mu, LONG mv, float tolerance, const CMatrix4& transform,
                                     const VXVector* altPierceVector, float* pTu, float* pTv,
                                     LONG* pTrianglePos)
{
    CMethodTrace trace(this, u"CScan::_doGetNeighborOverlap");
    *pTrianglePos = -1;
    const CMatrix<int, 1, 0>& cells = m_dataVertexLUT.m_cells;
    if (mu < 0 || mv < 0 || mu >= cells.GetWidth() || mv >= cells.GetHeight())
    {
        return S_FALSE;
    }
    const int index = cells.GetAt(mu, mv, 0);
    const auto& shared = Topology().GetSharedVertexLumps(false);
    const std::size_t count = m_overlapVertices != nullptr ? m_overlapVertices->size() : shared.GetSize();
    if (index <= 0 || static_cast<std::size_t>(index) >= count)
    {
        return S_FALSE;
    }
    const CTopologyVertex& vertex = m_overlapVertices != nullptr
                                        ? (*m_overlapVertices)[static_cast<std::size_t>(index)]
                                        : shared[static_cast<std::uint32_t>(index)];
    VXPoint p = Moved(transform, vertex.point.x, vertex.point.y, vertex.point.z);
    VXVector n = Turned(transform, vertex.normal.i, vertex.normal.j, vertex.normal.k);
    // The transform carries the store's inches into model units: keep the normal a unit vector.
    const float length = std::sqrt(n.i * n.i + n.j * n.j + n.k * n.k);
    if (length > 0.0f)
    {
        n = VXVector{n.i / length, n.j / length, n.k / length};
    }
    if (p.x < xMin || p.x > xMax || p.y < yMin || p.y > yMax)
    {
        return S_FALSE;
    }
    VXPoint point{};
    VXVector normal{};
    HRESULT hr = pNeighbor->PierceT(&p, &n, &n, tolerance, pTu, pTv, &point, &normal, pTrianglePos);
    if (hr != S_OK && altPierceVector != nullptr)
    {
        VXVector alternative = *altPierceVector;
        hr = pNeighbor->PierceT(&p, &alternative, &n, tolerance, pTu, pTv, &point, &normal, pTrianglePos);
    }
    if (hr != S_OK)
    {
        return S_FALSE;
    }
    return n.i * normal.i + n.j * normal.j + n.k * normal.k > 0.0f ? S_OK : S_FALSE;
}

HRESULT CScan::OverlapEx(IScan* pNeighborScan, float tolerance, VXVector* pPierceVector, LONG nSkip,
                         VXMatrixPixel* pSkip, LONG maxElems, VXUVOverlap* pOverlap, LONG* pnElems,
                         LONG* pTriIndices)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::OverlapEx [tolerance = %f]", tolerance);
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (const HRESULT hr = CheckPointers(trace, {{pNeighborScan, u"CScan::OverlapEx (pNeighborScan)"},
                                                         {pOverlap, u"CScan::OverlapEx (pOverlap)"},
                                                         {pnElems, u"CScan::OverlapEx (pnElems)"},
                                                         {pTriIndices, u"CScan::OverlapEx (pTriIndices)"}});
                FAILED(hr))
            {
                return hr;
            }
            *pnElems = 0;
            if (maxElems < 1)
            {
                return CStoreMethod::Fail(vxErrorInvalidArgument);
            }
            const HRESULT loaded = LoadTopology(1);
            if (FAILED(loaded))
            {
                return CStoreMethod::Fail(*this, loaded);
            }
            const HRESULT hr = OverlapLoaded(pNeighborScan, tolerance, pPierceVector, nSkip, pSkip, maxElems,
                                             pOverlap, *pnElems, pTriIndices);
            if (hr != S_OK || loaded != S_OK)
            {
                // A full output leaves the topology loaded, as a failure does.
                return hr;
            }
            const HRESULT unloaded = UnloadTopology(0);
            return FAILED(unloaded) ? CStoreMethod::Fail(*this, unloaded) : S_OK;
        });
}

HRESULT CScan::OverlapLoaded(IScan* pNeighbor, float tolerance, VXVector* pPierceVector, LONG nSkip,
                             const VXMatrixPixel* pSkip, LONG maxElems, VXUVOverlap* pOverlap, LONG& count,
                             LONG* pTriIndices)
{
    std::vector<CTopologyVertex> vertices;
    {
        const auto& shared = Topology().GetSharedVertexLumps(false);
        vertices.reserve(shared.GetSize());
        for (std::uint32_t i = 0; i < shared.GetSize(); ++i)
        {
            vertices.push_back(shared[i]);
        }
    }
    struct SSource
    {
        CScan& scan;
        ~SSource() { scan.m_overlapVertices = nullptr; }
    } source{*this};
    m_overlapVertices = &vertices;

    float units = 1.0f;
    HRESULT hr = Model() != nullptr ? Model()->get_UnitsPerInch(&units) : S_OK;
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    tolerance *= units;
    VXPlane own{};
    VXPlane neighbor{};
    hr = get_AbsolutePosition(&own);
    if (SUCCEEDED(hr))
    {
        hr = pNeighbor->get_AbsolutePosition(&neighbor);
    }
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    // The positions come in model units already; the vertices are in inches.
    CRigidTransform scale;
    scale(0, 0) = scale(1, 1) = scale(2, 2) = units;
    CRigidTransform ownPosition;
    CRigidTransform neighborPosition;
    PlaneToRigidTransform(own, ownPosition, 1.0f);
    PlaneToRigidTransform(neighbor, neighborPosition, 1.0f);
    const CRigidTransform toNeighbor = neighborPosition.Inverse();
    const CMatrix4 transform = ToMatrix(scale.Multiply(ownPosition).Multiply(toNeighbor));
    if (pPierceVector != nullptr)
    {
        const std::array<double, 3> turned =
            toNeighbor.TransformVector({pPierceVector->i, pPierceVector->j, pPierceVector->k});
        *pPierceVector = VXVector{static_cast<float>(turned[0]), static_cast<float>(turned[1]),
                                  static_cast<float>(turned[2])};
    }
    float range[4] = {};
    hr = pNeighbor->GetXYRange(&range[0], &range[1], &range[2], &range[3]);
    if (FAILED(hr))
    {
        return CStoreMethod::Fail(*this, hr);
    }
    const float xMin = range[0] * units - tolerance;
    const float xMax = range[1] * units + tolerance;
    const float yMin = range[2] * units - tolerance;
    const float yMax = range[3] * units + tolerance;

    const int width = m_dataVertexLUT.m_cells.GetWidth();
    const int height = m_dataVertexLUT.m_cells.GetHeight();
    std::vector<bool> visited(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false);
    const auto at = [&](LONG u, LONG v)
    { return static_cast<std::size_t>(v) * static_cast<std::size_t>(width) + static_cast<std::size_t>(u); };
    for (LONG i = 0; pSkip != nullptr && i < nSkip; ++i)
    {
        if (pSkip[i].mu >= 0 && pSkip[i].mu < width && pSkip[i].mv >= 0 && pSkip[i].mv < height)
        {
            visited[at(pSkip[i].mu, pSkip[i].mv)] = true;
        }
    }
    // Tests a cell and appends a hit; S_FALSE when the output is full.
    const auto test = [&](LONG u, LONG v) -> HRESULT
    {
        float tu = 0;
        float tv = 0;
        LONG triangle = -1;
        const HRESULT result = _doGetNeighborOverlap(pNeighbor, xMin, xMax, yMin, yMax, u, v, tolerance,
                                                     transform, pPierceVector, &tu, &tv, &triangle);
        visited[at(u, v)] = true;
        if (result != S_OK)
        {
            return FAILED(result) ? CStoreMethod::Fail(*this, result) : S_OK;
        }
        if (count == maxElems)
        {
            return S_FALSE;
        }
        pOverlap[count] = VXUVOverlap{u, v, tu, tv};
        pTriIndices[count] = triangle;
        ++count;
        return S_OK;
    };
    for (LONG u = 1; u < width; u += 2)
    {
        for (LONG v = 1; v < height; v += 2)
        {
            if ((hr = test(u, v)) != S_OK)
            {
                return hr;
            }
        }
    }
    for (LONG next = 0; next < count; ++next)
    {
        const LONG uh = pOverlap[next].u;
        const LONG vh = pOverlap[next].v;
        for (LONG u = std::max(uh - 1, 0); u <= uh + 1 && u < width; ++u)
        {
            for (LONG v = std::max(vh - 1, 0); v <= vh + 1 && v < height; ++v)
            {
                if (!visited[at(u, v)] && (hr = test(u, v)) != S_OK)
                {
                    return hr;
                }
            }
        }
    }
    return S_OK;
}

HRESULT CScan::Overlap(IScan* pNeighborScan, float tolerance, VXVector* pPierceVector, LONG nSkip,
                       VXMatrixPixel* pSkip, LONG maxElems, VXUVOverlap* pOverlap, LONG* pnElems)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Overlap");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            std::vector<LONG> triangles;
            const HRESULT allocated = CStoreMethod::Allocate(
                [&]
                {
                    if (maxElems < 0 || static_cast<unsigned long long>(maxElems) * sizeof(LONG) > UINT_MAX)
                    {
                        throw std::bad_alloc();
                    }
                    triangles.resize(static_cast<std::size_t>(maxElems));
                });
            if (FAILED(allocated))
            {
                return allocated;
            }
            return OverlapEx(pNeighborScan, tolerance, pPierceVector, nSkip, pSkip, maxElems, pOverlap,
                             pnElems, triangles.data());
        });
}

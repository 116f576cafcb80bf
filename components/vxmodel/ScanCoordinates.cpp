#include "components/vxmodel/CCellMapping.h"
#include "components/vxmodel/CMarkerList.h"
#include "components/vxmodel/CScan.h"
#include "components/vxmodel/ScanQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Matrix and texture coordinates, and the points and normals of a scan at them.

namespace
{
using Point = pnt3d<float, 0>;
using Normal = vec3d<float, 0>;

bool IsOutside(LONG value, int size)
{
    return value < 0 || value >= size;
}
} // namespace

// ---- conversions ----

HRESULT CScan::_doTexture2Pixel(float tu, float tv, VXPixel& pixel)
{
    CMethodTrace trace(this, u"CScan::_doTexture2Pixel");
    if (m_dataTexture.m_width == 0 || m_dataTexture.m_height == 0)
    {
        return E_INVALIDARG;
    }
    pixel.u = tu / static_cast<float>(m_dataTexture.m_width);
    pixel.v = tv / static_cast<float>(m_dataTexture.m_height);
    return S_OK;
}

HRESULT CScan::_doPixel2Texture(const VXPixel& pixel, float& tu, float& tv)
{
    CMethodTrace trace(this, u"CScan::_doPixel2Texture");
    tu = pixel.u * static_cast<float>(m_dataTexture.m_width);
    tv = pixel.v * static_cast<float>(m_dataTexture.m_height);
    return S_OK;
}

HRESULT CScan::_doMatrix2Texture(LONG mu, LONG mv, float& tu, float& tv)
{
    CMethodTrace trace(this, u"CScan::_doMatrix2Texture");
    const CMatrix<int, 1, 0>& cells = m_dataVertexLUT.m_cells;
    // Wide integers: a cell far outside the matrix must not overflow.
    const long long step = cells.GetFrameStep();
    tu = static_cast<float>(mu * step + cells.GetFrameU());
    tv = static_cast<float>(mv * step + cells.GetFrameV());
    return S_OK;
}

HRESULT CScan::_doTexture2Matrix(float tu, float tv, LONG& mu, LONG& mv)
{
    CMethodTrace trace(this, u"CScan::_doTexture2Matrix");
    const bool none[4] = {false, false, false, false};
    float weights[4];
    LONG cu = 0;
    LONG cv = 0;
    if (CCellMapping(m_dataVertexLUT.m_cells).ToCells(tu, tv, cu, cv, none, weights) != 1)
    {
        return S_FALSE;
    }
    mu = cu;
    mv = cv;
    return S_OK;
}

HRESULT CScan::_doTexture2NearestMatrix(float tu, float tv, LONG& mu, LONG& mv)
{
    CMethodTrace trace(this, u"CScan::_doTexture2NearestMatrix");
    return CCellMapping(m_dataVertexLUT.m_cells).ToNearestCell(tu, tv, mu, mv) ? S_OK : S_FALSE;
}

HRESULT CScan::_doPixel2Matrix(const VXPixel& pixel, LONG& mu, LONG& mv)
{
    CMethodTrace trace(this, u"CScan::_doPixel2Matrix");
    float tu = 0;
    float tv = 0;
    _doPixel2Texture(pixel, tu, tv);
    return _doTexture2Matrix(tu, tv, mu, mv) == S_OK ? S_OK : E_INVALIDARG;
}

int CScan::_doTexture2InterpolatedMatrix(float tu, float tv, LONG& mu, LONG& mv, float weights[4],
                                         LONG values[4])
{
    CMethodTrace trace(this, u"CScan::_doTexture2InterpolatedMatrix");
    const CMatrix<int, 1, 0>& cells = m_dataVertexLUT.m_cells;
    const CCellMapping mapping(cells);
    const bool none[4] = {false, false, false, false};
    if (mapping.ToCells(tu, tv, mu, mv, none, weights) == 0)
    {
        return 0;
    }
    bool blocked[4];
    for (int corner = 0; corner < 4; ++corner)
    {
        const int x = mu + corner % 2;
        const int y = mv + corner / 2;
        values[corner] =
            IsOutside(x, cells.GetWidth()) || IsOutside(y, cells.GetHeight()) ? 0 : cells.GetAt(x, y, 0);
        blocked[corner] = values[corner] <= 0;
    }
    const int result = mapping.ToCells(tu, tv, mu, mv, blocked, weights);
    for (int corner = 0; corner < 4 && result != 0; ++corner)
    {
        // The exact and line cases do not consult the blocks: an empty or disabled vertex among
        // them leaves nothing to interpolate from.
        if (weights[corner] > 0.0f && blocked[corner])
        {
            return 0;
        }
    }
    return result;
}

// ---- frame and coordinate queries ----

HRESULT CScan::GetMatrixDimensions(LONG* pWidth, LONG* pHeight, LONG* pLeft, LONG* pRight, LONG* pTop,
                                   LONG* pBottom, LONG* pUStep, LONG* pVStep)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetMatrixDimensions");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (const HRESULT hr = CheckPointers(trace, {{pWidth, u"CScan::GetMatrixDimensions (pWidth)"},
                                                         {pHeight, u"CScan::GetMatrixDimensions (pHeight)"},
                                                         {pLeft, u"CScan::GetMatrixDimensions (pLeft)"},
                                                         {pRight, u"CScan::GetMatrixDimensions (pRight)"},
                                                         {pTop, u"CScan::GetMatrixDimensions (pTop)"},
                                                         {pBottom, u"CScan::GetMatrixDimensions (pBottom)"},
                                                         {pUStep, u"CScan::GetMatrixDimensions (pUStep)"},
                                                         {pVStep, u"CScan::GetMatrixDimensions (pVStep)"}});
                FAILED(hr))
            {
                return hr;
            }
            return WithLoadedTopology(*this, 1, true,
                                      [&]
                                      {
                                          const CMatrix<int, 1, 0>& cells = m_dataVertexLUT.m_cells;
                                          *pWidth = cells.GetWidth();
                                          *pHeight = cells.GetHeight();
                                          *pLeft = cells.GetFrameU();
                                          *pRight = cells.GetFrameUEnd();
                                          *pTop = cells.GetFrameV();
                                          *pBottom = cells.GetFrameVEnd();
                                          *pUStep = cells.GetFrameStep();
                                          *pVStep = cells.GetFrameStep();
                                          return S_OK;
                                      });
        });
}

HRESULT CScan::GetMatrixCoordinate(float tu, float tv, LONG* pMu, LONG* pMv)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetMatrixCoordinate");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pMu == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetMatrixCoordinate (pMu)");
            }
            if (pMv == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetMatrixCoordinate (pMv)");
            }
            return WithLoadedTopology(*this, 1, true,
                                      [&] { return _doTexture2NearestMatrix(tu, tv, *pMu, *pMv); });
        });
}

HRESULT CScan::GetTextureCoordinate(LONG mu, LONG mv, float* pTu, float* pTv)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetTextureCoordinate");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pTu == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetTextureCoordinate (pTu)");
            }
            if (pTv == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetTextureCoordinate (pTv)");
            }
            return WithLoadedTopology(*this, 1, true, [&] { return _doMatrix2Texture(mu, mv, *pTu, *pTv); });
        });
}

HRESULT CScan::GetVertexIndexM(LONG mu, LONG mv, LONG* pIndex)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetVertexIndexM");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pIndex == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetVertexIndexM (pIndex)");
            }
            return WithLoadedTopology(
                *this, 1, true,
                [&]() -> HRESULT
                {
                    const CMatrix<int, 1, 0>& cells = m_dataVertexLUT.m_cells;
                    if (IsOutside(mu, cells.GetWidth()))
                    {
                        return MarkerPositionOutOfRange(trace, u"CScan::GetVertexIndexM (mu)");
                    }
                    if (IsOutside(mv, cells.GetHeight()))
                    {
                        return MarkerPositionOutOfRange(trace, u"CScan::GetVertexIndexM (mv)");
                    }
                    trace.LogResult(u"mu = %d", static_cast<int>(mu), 1);
                    trace.LogResult(u"mv = %d", static_cast<int>(mv), 1);
                    *pIndex = cells.GetAt(mu, mv, 0);
                    trace.LogResult(u"index = %d", static_cast<int>(*pIndex), 1);
                    return S_OK;
                });
        });
}

HRESULT CScan::GetNearestVertex(float tu, float tv, LONG* pnVertex)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetNearestVertex");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pnVertex == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::GetNearestVertex (pnVertexPos)");
            }
            return WithLoadedTopology(*this, 0, true,
                                      [&]() -> HRESULT
                                      {
                                          if (m_dataTexture.m_width == 0 || m_dataTexture.m_height == 0)
                                          {
                                              return S_FALSE;
                                          }
                                          const float u = tu / static_cast<float>(m_dataTexture.m_width);
                                          const float v = tv / static_cast<float>(m_dataTexture.m_height);
                                          const auto& vertices = Topology().GetSharedVertexLumps(false);
                                          float best = 1e10f;
                                          for (std::uint32_t i = 1; i < vertices.GetSize(); ++i)
                                          {
                                              const VXPixel& pixel = vertices[i].pixel;
                                              const float d = (pixel.u - u) * (pixel.u - u) +
                                                              (pixel.v - v) * (pixel.v - v);
                                              if (d < best)
                                              {
                                                  best = d;
                                                  *pnVertex = static_cast<LONG>(i);
                                              }
                                          }
                                          return S_OK;
                                      });
        });
}

// The range of the loaded mesh's points, in inches; the empty range (minima FLT_MAX, maxima
// -FLT_MAX) while it has no vertex.
HRESULT CScan::GetXYRange(float* pXmin, float* pXmax, float* pYmin, float* pYmax)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::GetXYRange");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (const HRESULT hr = CheckPointers(trace, {{pXmin, u"CScan::GetXYRange (pXmin)"},
                                                         {pXmax, u"CScan::GetXYRange (pXmax)"},
                                                         {pYmin, u"CScan::GetXYRange (pYmin)"},
                                                         {pYmax, u"CScan::GetXYRange (pYmax)"}});
                FAILED(hr))
            {
                return hr;
            }
            return WithLoadedTopology(*this, 0, true,
                                      [&]
                                      {
                                          float xMin = FLT_MAX;
                                          float xMax = -FLT_MAX;
                                          float yMin = FLT_MAX;
                                          float yMax = -FLT_MAX;
                                          const auto& vertices = Topology().GetSharedVertexLumps(false);
                                          for (std::uint32_t i = 1; i < vertices.GetSize(); ++i)
                                          {
                                              const Point& p = vertices[i].point;
                                              xMin = std::min(xMin, p.x);
                                              xMax = std::max(xMax, p.x);
                                              yMin = std::min(yMin, p.y);
                                              yMax = std::max(yMax, p.y);
                                          }
                                          Topology().SetXYRange(xMin, xMax, yMin, yMax);
                                          *pXmin = xMin;
                                          *pXmax = xMax;
                                          *pYmin = yMin;
                                          *pYmax = yMax;
                                          return S_OK;
                                      });
        });
}

HRESULT CScan::get_AverageDiagonalLength(float* pLength)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_AverageDiagonalLength");
    const auto topologyLock = LockTopology();
    if (pLength == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, u"CScan::get_AverageDiagonalLength (pLength)");
    }
    *pLength = Topology().GetAverageDiagonalLength();
    return S_OK;
}

// ---- points and normals ----

namespace
{
// The weighted sums of the points and normals of the corners with a weight above 0.
void Interpolate(const CLumpArrayEx<CTopologyVertex>& vertices, const float weights[4], const LONG values[4],
                 VXPoint* pPoint, VXVector* pNormal)
{
    Point point{};
    Normal normal{};
    for (int corner = 0; corner < 4; ++corner)
    {
        if (weights[corner] > 0.0f && values[corner] > 0 &&
            static_cast<std::uint32_t>(values[corner]) < vertices.GetSize())
        {
            const CTopologyVertex& vertex = vertices[static_cast<std::uint32_t>(values[corner])];
            point.x += weights[corner] * vertex.point.x;
            point.y += weights[corner] * vertex.point.y;
            point.z += weights[corner] * vertex.point.z;
            normal.i += weights[corner] * vertex.normal.i;
            normal.j += weights[corner] * vertex.normal.j;
            normal.k += weights[corner] * vertex.normal.k;
        }
    }
    if (pPoint != nullptr)
    {
        *pPoint = VXPoint{point.x, point.y, point.z};
    }
    if (pNormal != nullptr)
    {
        const float length = std::sqrt(normal.i * normal.i + normal.j * normal.j + normal.k * normal.k);
        const float scale = length <= 10.0f * FLT_EPSILON ? 1.0f : 1.0f / length;
        *pNormal = VXVector{normal.i * scale, normal.j * scale, normal.k * scale};
    }
}
} // namespace

HRESULT CScan::Evaluated(float tu, float tv, VXPoint* pPoint, VXVector* pNormal)
{
    if (pPoint != nullptr)
    {
        *pPoint = VXPoint{};
    }
    if (pNormal != nullptr)
    {
        *pNormal = VXVector{};
    }
    return WithLoadedTopology(*this, 1, true,
                              [&]() -> HRESULT
                              {
                                  LONG mu = 0;
                                  LONG mv = 0;
                                  float weights[4];
                                  LONG values[4];
                                  if (_doTexture2InterpolatedMatrix(tu, tv, mu, mv, weights, values) == 0)
                                  {
                                      return S_FALSE;
                                  }
                                  Interpolate(Topology().GetSharedVertexLumps(false), weights, values, pPoint,
                                              pNormal);
                                  return S_OK;
                              });
}

HRESULT CScan::EvaluatedAtPixel(CMethodTrace& trace, const char16_t* text, VXPixel* pPixel,
                                const std::function<HRESULT(float, float)>& atTexture)
{
    if (pPixel == nullptr)
    {
        return CStoreMethod::InvalidPointer(trace, text);
    }
    return WithLoadedTopology(*this, 1, true,
                              [&]
                              {
                                  float tu = 0;
                                  float tv = 0;
                                  _doPixel2Texture(*pPixel, tu, tv);
                                  const HRESULT hr = atTexture(tu, tv);
                                  return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : hr;
                              });
}

HRESULT CScan::get_PointT(float tu, float tv, VXPoint* pPoint)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_PointT");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]
        {
            return pPoint == nullptr ? CStoreMethod::InvalidPointer(trace, u"CScan::get_PointT (pPoint)")
                                     : Evaluated(tu, tv, pPoint, nullptr);
        });
}

HRESULT CScan::get_NormalT(float tu, float tv, VXVector* pNormal)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_NormalT");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]
        {
            return pNormal == nullptr ? CStoreMethod::InvalidPointer(trace, u"CScan::get_NormalT (pNormal)")
                                      : Evaluated(tu, tv, nullptr, pNormal);
        });
}

HRESULT CScan::EvaluateT(float tu, float tv, VXPoint* pPoint, VXVector* pNormal)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::EvaluateT");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]
        {
            if (pPoint == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::EvaluateT (pPoint)");
            }
            if (pNormal == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::EvaluateT (pNormal)");
            }
            return Evaluated(tu, tv, pPoint, pNormal);
        });
}

HRESULT CScan::get_Point(VXPixel* pPixel, VXPoint* pPoint)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_Point");
    return CStoreMethod::Run(
        [&]
        {
            return EvaluatedAtPixel(trace, u"CScan::get_Point (pPixel)", pPixel,
                                    [&](float tu, float tv) { return get_PointT(tu, tv, pPoint); });
        });
}

HRESULT CScan::get_Normal(VXPixel* pPixel, VXVector* pNormal)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_Normal");
    return CStoreMethod::Run(
        [&]
        {
            return EvaluatedAtPixel(trace, u"CScan::get_Normal (pPixel)", pPixel,
                                    [&](float tu, float tv) { return get_NormalT(tu, tv, pNormal); });
        });
}

HRESULT CScan::Evaluate(VXPixel* pPixel, VXPoint* pPoint, VXVector* pNormal)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::Evaluate");
    const auto topologyLock = LockTopology();
    return CStoreMethod::Run(
        [&]
        {
            return EvaluatedAtPixel(trace, u"CScan::Evaluate (pPixel)", pPixel,
                                    [&](float tu, float tv) { return EvaluateT(tu, tv, pPoint, pNormal); });
        });
}

HRESULT CScan::get_PointM(LONG mu, LONG mv, VXPoint* pPoint)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_PointM");
    return CStoreMethod::Run(
        [&]
        {
            if (pPoint == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_PointM (pPoint)");
            }
            float tu = 0;
            float tv = 0;
            _doMatrix2Texture(mu, mv, tu, tv);
            return Evaluated(tu, tv, pPoint, nullptr);
        });
}

HRESULT CScan::get_NormalM(LONG mu, LONG mv, VXVector* pNormal)
{
    if (Refused(kVXAccessRead))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::get_NormalM");
    return CStoreMethod::Run(
        [&]
        {
            if (pNormal == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::get_NormalM (pNormal)");
            }
            float tu = 0;
            float tv = 0;
            _doMatrix2Texture(mu, mv, tu, tv);
            return Evaluated(tu, tv, nullptr, pNormal);
        });
}

// ---- point setters ----

HRESULT CScan::putref_PointM(LONG mu, LONG mv, VXPoint* pPoint)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::putref_PointM");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pPoint == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::putref_PointM (pPoint)");
            }
            return WithLoadedTopology(
                *this, 1, false, [&] { return PutPointAt(trace, u"CScan::putref_PointM", mu, mv, *pPoint); });
        });
}

HRESULT CScan::PutPointAt(CMethodTrace& trace, const char16_t* method, LONG mu, LONG mv, const VXPoint& point)
{
    const CMatrix<int, 1, 0>& cells = m_dataVertexLUT.m_cells;
    const std::u16string name(method);
    if (IsOutside(mu, cells.GetWidth()))
    {
        return MarkerPositionOutOfRange(trace, (name + u" (mu)").c_str());
    }
    if (IsOutside(mv, cells.GetHeight()))
    {
        return MarkerPositionOutOfRange(trace, (name + u" (mv)").c_str());
    }
    const int index = cells.GetAt(mu, mv, 0);
    auto& vertices = Topology().GetSharedVertexLumps(false);
    if (index < 1 || static_cast<std::uint32_t>(index) >= vertices.GetSize())
    {
        return S_FALSE;
    }
    float unitsPerInch = 1.0f;
    if (Model() != nullptr)
    {
        const HRESULT hr = Model()->get_UnitsPerInch(&unitsPerInch);
        if (FAILED(hr))
        {
            return CStoreMethod::Fail(*this, hr);
        }
    }
    const float scale = 1.0f / unitsPerInch;
    Point& stored = vertices[static_cast<std::uint32_t>(index)].point;
    stored.x = point.x * scale;
    stored.y = point.y * scale;
    stored.z = point.z * scale;
    const HRESULT hr = _doInvalidateLOD();
    return FAILED(hr) ? CStoreMethod::Fail(*this, hr) : S_OK;
}

HRESULT CScan::putref_PointT(float tu, float tv, VXPoint* pPoint)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::putref_PointT");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pPoint == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::putref_PointT (pPoint)");
            }
            return WithLoadedTopology(*this, 1, false,
                                      [&]() -> HRESULT
                                      {
                                          LONG mu = 0;
                                          LONG mv = 0;
                                          if (_doTexture2Matrix(tu, tv, mu, mv) != S_OK)
                                          {
                                              return S_FALSE;
                                          }
                                          return putref_PointM(mu, mv, pPoint);
                                      });
        });
}

HRESULT CScan::putref_Point(VXPixel* pPixel, VXPoint* pPoint)
{
    if (Refused(kVXAccessFull))
    {
        return E_NOTIMPL;
    }
    CMethodTrace trace(this, u"CScan::putref_Point");
    return CStoreMethod::Run(
        [&]() -> HRESULT
        {
            if (pPixel == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::putref_Point (pPixel)");
            }
            if (pPoint == nullptr)
            {
                return CStoreMethod::InvalidPointer(trace, u"CScan::putref_Point (pPoint)");
            }
            return WithLoadedTopology(*this, 1, false,
                                      [&]() -> HRESULT
                                      {
                                          LONG mu = 0;
                                          LONG mv = 0;
                                          const HRESULT hr = _doPixel2Matrix(*pPixel, mu, mv);
                                          if (FAILED(hr))
                                          {
                                              return CStoreMethod::Fail(*this, hr);
                                          }
                                          return putref_PointM(mu, mv, pPoint);
                                      });
        });
}

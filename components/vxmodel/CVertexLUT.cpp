#include "components/vxmodel/CVertexLUT.h"

#include "components/vxmodel/VXModelErrors.h"
#include "shared/system/SettingsINI.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
using Extents = std::vector<std::pair<float, float>>;

// The nearest cell, exact halves towards zero, negative positions on cell 0; false when the
// position does not fit a 32-bit cell index.
bool NearestCell(float position, std::int32_t& cell)
{
    if (!(position > 0.0f))
    {
        cell = 0;
        return true;
    }
    const float rounded = std::ceil(position - 0.5f);
    if (!(rounded < 2147483648.0f))
    {
        return false;
    }
    cell = static_cast<std::int32_t>(rounded);
    return true;
}

void Widen(std::pair<float, float>& extent, float value)
{
    extent.first = std::fmax(extent.first, value);
    extent.second = std::fmin(extent.second, value);
}

// Keeps the entries first, first + step, ..., last.
void KeepLattice(Extents& extents, int first, int last, int step)
{
    Extents kept;
    for (int i = first; i <= last && i < static_cast<int>(extents.size()); i += step)
    {
        kept.push_back(extents[static_cast<std::size_t>(i)]);
    }
    extents.swap(kept);
}
} // namespace

HRESULT CVertexLUT::Build(const CLumpArrayEx<CTopologyVertex>& vertices, int width, int height, bool simple)
{
    simple = simple || width <= 0 || height <= 0;
    m_indices.RemoveAll();
    if (simple)
    {
        m_cells.Clear();
    }
    else if (!m_cells.Resize(width, height, 0))
    {
        return E_OUTOFMEMORY;
    }
    else
    {
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                m_cells.SetNull(x, y, 0);
            }
        }
    }
    const auto unset = std::make_pair(-FLT_MAX, FLT_MAX);
    m_extentsU.assign(static_cast<std::size_t>(width > 0 ? width : 0), unset);
    m_extentsV.assign(static_cast<std::size_t>(height > 0 ? height : 0), unset);

    const std::uint32_t count = vertices.GetSize();
    if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    {
        return vxError64;
    }
    for (std::uint32_t i = 1; i < count; ++i)
    {
        const auto index = static_cast<LONG>(i);
        if (simple)
        {
            m_indices.SetAtGrow(m_indices.GetSize(), index);
            continue;
        }
        const CTopologyVertex& vertex = vertices[i];
        const float fu = vertex.pixel.u * static_cast<float>(width);
        const float fv = vertex.pixel.v * static_cast<float>(height);
        std::int32_t mu = 0;
        std::int32_t mv = 0;
        if (!NearestCell(fu, mu) || !NearestCell(fv, mv))
        {
            return vxError64;
        }
        const bool onCell = IsNearlyZero(fu - static_cast<float>(mu), fu, 0.0f, 100) &&
                            IsNearlyZero(fv - static_cast<float>(mv), fv, 0.0f, 100);
        if (!onCell || mu >= width || mv >= height)
        {
            m_indices.SetAtGrow(m_indices.GetSize(), index);
            continue;
        }
        m_cells.SetAt(mu, mv, 0, index);
        Widen(m_extentsU[static_cast<std::size_t>(mu)], vertex.point.x);
        Widen(m_extentsV[static_cast<std::size_t>(mv)], vertex.point.y);
    }
    if (simple)
    {
        return S_OK;
    }
    m_cells.Compact();
    const int step = m_cells.GetFrameStep();
    if (step < 1)
    {
        m_extentsU.clear();
        m_extentsV.clear();
        return S_OK;
    }
    KeepLattice(m_extentsU, m_cells.GetFrameU(), m_cells.GetFrameUEnd(), step);
    KeepLattice(m_extentsV, m_cells.GetFrameV(), m_cells.GetFrameVEnd(), step);
    return S_OK;
}

void CVertexLUT::ExtentRange(const std::vector<std::pair<float, float>>& extents, float lo, float hi, int& first,
                             int& last)
{
    const int n = static_cast<int>(extents.size());
    first = INT_MAX;
    last = INT_MIN;
    for (int i = 0; i < n; ++i)
    {
        const auto& [maximum, minimum] = extents[static_cast<std::size_t>(i)];
        const bool valid = minimum < FLT_MAX && maximum > -FLT_MAX;
        if (valid && lo <= maximum && minimum <= hi)
        {
            first = std::min(first, i);
            last = std::max(last, i);
        }
    }
    if (first > last)
    {
        return;
    }
    first = std::max(first - 2, 0);
    last = std::min(last + 1, n - 2);
}

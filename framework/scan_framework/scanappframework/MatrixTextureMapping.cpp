#include "framework/scan_framework/scanappframework/BoundaryTracer.h"
#include "framework/scan_framework/scanappframework/GridCompaction.h"
#include "framework/scan_framework/scanappframework/GridTextureLookup.h"
#include "framework/scan_framework/scanappframework/Matrix.h"

// Compaction, the texture lookups and boundary tracing of the processing grid.

namespace
{
template <class Grid> auto MakeLookup(const Grid& grid)
{
    const auto isNull = [&grid](std::int32_t x, std::int32_t y) { return grid.IsNull(x, y, 0); };
    return CGridTextureLookup<decltype(isNull)>(SGridFrame{grid.GetFrameU(), grid.GetFrameUEnd(),
                                                           grid.GetFrameV(), grid.GetFrameVEnd(),
                                                           grid.GetFrameScale()},
                                                grid.GetWidth(), grid.GetHeight(), isNull);
}
} // namespace

template <class T, int N> int meta::dsl::matrix<T, N>::Compact()
{
    if (!m_usesNull || IsEmpty())
    {
        return -1;
    }
    std::vector<bool> emptyColumns(static_cast<std::size_t>(m_width), true);
    std::vector<bool> emptyRows(static_cast<std::size_t>(m_height), true);
    for (int y = 0; y < m_height; ++y)
    {
        for (int x = 0; x < m_width; ++x)
        {
            if (!IsNull(x, y, 0))
            {
                emptyColumns[static_cast<std::size_t>(x)] = false;
                emptyRows[static_cast<std::size_t>(y)] = false;
            }
        }
    }
    const int step = CGridCompaction::FindStep(emptyColumns, emptyRows);
    if (step <= 1)
    {
        return step;
    }
    matrix compacted(CGridCompaction::KeptCount(m_width, step), CGridCompaction::KeptCount(m_height, step),
                     m_border, m_usesNull, m_nullValue);
    if (compacted.IsEmpty())
    {
        return -1;
    }
    compacted.FillBorder(m_nullValue);
    for (int y = 0; y < compacted.m_height; ++y)
    {
        for (int x = 0; x < compacted.m_width; ++x)
        {
            std::copy_n(&Cell(x * step, y * step, 0), N, &compacted.Cell(x, y, 0));
        }
    }
    return AssignGrid(compacted) ? step : -1;
}

template <class T, int N, int K> void CMatrix<T, N, K>::Compact()
{
    m_edgeCounts.Clear();
    int x0 = 0;
    int x1 = -1;
    int y0 = 0;
    int y1 = -1;
    if (!this->IsEmpty() && this->FindNonNullBounds(x0, x1, y0, y1, N))
    {
        this->CropGrid(x0, x1, y0, y1);
    }
    const int step = base::Compact();
    SetFrame(x0, x1, y0, y1, step);
}

template <class T, int N, int K>
int CMatrix<T, N, K>::TextureToCells(float u, float v, int& x, int& y, const bool blocked[4],
                                     float weights[4]) const
{
    return MakeLookup(*this).ToCells(u, v, x, y, blocked, weights);
}

template <class T, int N, int K> bool CMatrix<T, N, K>::TextureToCell(float u, float v, int& x, int& y) const
{
    return MakeLookup(*this).ToCell(u, v, x, y);
}

template <class T, int N, int K>
bool CMatrix<T, N, K>::TextureToNearestCell(float u, float v, int& x, int& y) const
{
    return MakeLookup(*this).ToNearestCell(u, v, x, y);
}

template <class T, int N, int K>
bool CMatrix<T, N, K>::TraceBoundaries(std::vector<CMatrixContour>& contours) const
{
    if (m_edgeCounts.IsEmpty())
    {
        return false;
    }
    const int width = m_edgeCounts.GetWidth();
    const int height = m_edgeCounts.GetHeight();
    std::vector<std::int32_t> edges;
    edges.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            edges.push_back(m_edgeCounts.Cell(x, y, 0));
        }
    }
    return CBoundaryTracer(std::move(edges), width, height).Trace(contours);
}

template int meta::dsl::matrix<double, 3>::Compact();
template void CMatrix<double, 3, 0>::Compact();
// The model store's look-up table cells.
template int meta::dsl::matrix<int, 1>::Compact();
template void CMatrix<int, 1, 0>::Compact();
template int CMatrix<double, 3, 0>::TextureToCells(float, float, int&, int&, const bool[4], float[4]) const;
template bool CMatrix<double, 3, 0>::TextureToCell(float, float, int&, int&) const;
template bool CMatrix<double, 3, 0>::TextureToNearestCell(float, float, int&, int&) const;
template bool CMatrix<double, 3, 0>::TraceBoundaries(std::vector<CMatrixContour>&) const;
// The outlines of a scan's vertex look-up table.
template bool CMatrix<int, 1, 0>::TraceBoundaries(std::vector<CMatrixContour>&) const;

#include "framework/scan_framework/scanappframework/MeshTopology.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
// A limit this small cannot be meant: it stands for "no limit".
constexpr double kNoLimitBelow = std::numeric_limits<double>::epsilon();

// The quad's corners: A top-left, B top-right, C bottom-left, D bottom-right.
enum ECorner
{
    eA,
    eB,
    eC,
    eD
};
} // namespace

void CMeshTopology::Resize(std::int32_t width, std::int32_t height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    const std::size_t cells = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    m_vertexIndex.assign(cells, kNullCell);
    m_cellTriangles.assign(cells * 2, kNoTriangle);
    m_vertices.clear();
    m_triangles.clear();
    m_triangleVertices.clear();
    m_rowRanges.assign(static_cast<std::size_t>(m_height), SRange{0.0, 0.0});
    m_columnRanges.assign(static_cast<std::size_t>(m_width), SRange{0.0, 0.0});
}

void CMeshTopology::Clear()
{
    Resize(0, 0);
    m_vertexIndex.shrink_to_fit();
    m_cellTriangles.shrink_to_fit();
    m_vertices.shrink_to_fit();
    m_triangles.shrink_to_fit();
    m_triangleVertices.shrink_to_fit();
}

std::int32_t CMeshTopology::GetCellTriangle(std::int32_t x, std::int32_t y, std::int32_t channel) const
{
    return m_cellTriangles[CellOffset(x, y) * 2 + static_cast<std::size_t>(channel)];
}

bool CMeshTopology::Triangulate(const SMeshGridView& grid, double maxGap, std::atomic<bool>& stop)
{
    if (grid.width != m_width || grid.height != m_height)
    {
        Resize(grid.width, grid.height);
    }
    std::fill(m_cellTriangles.begin(), m_cellTriangles.end(), kNoTriangle);
    m_vertices.clear();
    m_triangles.clear();
    m_triangleVertices.clear();
    if (m_width < 2 || m_height < 2)
    {
        return false;
    }
    // An infinite limit is no limit too; kept finite, it still refuses the edges of infinite samples.
    if (maxGap <= kNoLimitBelow || maxGap > DBL_MAX)
    {
        maxGap = DBL_MAX;
    }
    Classify(grid, stop);
    MakeTriangles(grid, maxGap, stop);
    NumberVertices();
    if (stop.load(std::memory_order_relaxed))
    {
        stop.store(false);
        return false;
    }
    return true;
}

void CMeshTopology::Classify(const SMeshGridView& grid, const std::atomic<bool>& stop)
{
    std::fill(m_rowRanges.begin(), m_rowRanges.end(), SRange{-DBL_MAX, DBL_MAX});
    std::fill(m_columnRanges.begin(), m_columnRanges.end(), SRange{-DBL_MAX, DBL_MAX});
    for (std::int32_t x = 0; x < m_width && !stop.load(std::memory_order_relaxed); ++x)
    {
        SRange& column = m_columnRanges[static_cast<std::size_t>(x)];
        for (std::int32_t y = 0; y < m_height; ++y)
        {
            const double* sample = grid.Cell(x, y);
            if (grid.IsNullValue(sample[0]))
            {
                m_vertexIndex[CellOffset(x, y)] = kNullCell;
                continue;
            }
            m_vertexIndex[CellOffset(x, y)] = kUnusedSample;
            column.max = std::max(column.max, sample[0]);
            column.min = std::min(column.min, sample[0]);
            SRange& row = m_rowRanges[static_cast<std::size_t>(y)];
            row.max = std::max(row.max, sample[1]);
            row.min = std::min(row.min, sample[1]);
        }
    }
}

void CMeshTopology::MakeTriangles(const SMeshGridView& grid, double maxGap, const std::atomic<bool>& stop)
{
    for (std::int32_t x = 0; x + 1 < m_width; ++x)
    {
        for (std::int32_t y = 0; y + 1 < m_height; ++y)
        {
            const SCell cells[4] = {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
            std::int32_t* index[4];
            bool valid[4];
            const double* sample[4];
            int validCount = 0;
            for (int corner = 0; corner < 4; ++corner)
            {
                index[corner] = &m_vertexIndex[CellOffset(cells[corner].x, cells[corner].y)];
                valid[corner] = *index[corner] != kNullCell;
                sample[corner] = grid.Cell(cells[corner].x, cells[corner].y);
                validCount += valid[corner] ? 1 : 0;
            }
            if (validCount >= 3)
            {
                // NaN and infinite samples give no finite distance, so they are never short.
                const auto isShort = [&](int p, int q)
                {
                    const double dx = sample[p][0] - sample[q][0];
                    const double dy = sample[p][1] - sample[q][1];
                    const double dz = sample[p][2] - sample[q][2];
                    return std::sqrt(dx * dx + dy * dy + dz * dz) <= maxGap;
                };
                const auto add = [&](int first, int second, int third, int channel)
                {
                    m_triangles.push_back(STriangle{{cells[first], cells[second], cells[third]}});
                    m_cellTriangles[CellOffset(x, y) * 2 + static_cast<std::size_t>(channel)] =
                        static_cast<std::int32_t>(m_triangles.size());
                    *index[first] = kUsedSample;
                    *index[second] = kUsedSample;
                    *index[third] = kUsedSample;
                };
                bool done = false;
                if (valid[eB] && valid[eC] && isShort(eB, eC))
                {
                    if (valid[eA] && isShort(eB, eA) && isShort(eC, eA))
                    {
                        add(eA, eC, eB, 0);
                        done = true;
                    }
                    if (valid[eD] && isShort(eC, eD) && isShort(eB, eD))
                    {
                        add(eD, eB, eC, 1);
                        done = true;
                    }
                }
                if (!done && valid[eA] && valid[eD] && isShort(eD, eA))
                {
                    if (valid[eC] && isShort(eD, eC) && isShort(eA, eC))
                    {
                        add(eC, eD, eA, 0);
                    }
                    else if (valid[eB] && isShort(eA, eB) && isShort(eD, eB))
                    {
                        add(eB, eA, eD, 1);
                    }
                }
            }
            if (stop.load(std::memory_order_relaxed))
            {
                m_vertices.clear();
                m_triangles.clear();
                m_triangleVertices.clear();
                return;
            }
        }
    }
}

void CMeshTopology::NumberVertices()
{
    std::int32_t next = 0;
    m_triangleVertices.resize(m_triangles.size());
    for (std::size_t i = 0; i < m_triangles.size(); ++i)
    {
        for (int corner = 0; corner < 3; ++corner)
        {
            const SCell& cell = m_triangles[i].cells[corner];
            std::int32_t& index = m_vertexIndex[CellOffset(cell.x, cell.y)];
            if (index == kUsedSample)
            {
                index = next++;
                m_vertices.push_back(cell);
            }
            m_triangleVertices[i][static_cast<std::size_t>(corner)] = index;
        }
    }
}
